#include "Messages/Store/core/UnreadRules.h"

#include <chrono>

namespace UnreadRules {
bool counts(const ChatMessage& message, const std::optional<std::string>& me) {
    if (message.mine || message.readAt) return false;
    // A message from the user's own person id came from another of their devices.
    if (me && !me->empty() && message.from == *me) return false;
    using Kind = ChatMessage::Kind;
    switch (message.kind) {
    case Kind::text:
    case Kind::voice:
    case Kind::sticker:
    case Kind::file: return true;
    case Kind::touch:
    case Kind::system: return false;
    }
    return false;
}

bool readElsewhere(const ChatMessage& message, std::optional<std::int64_t> ownReadSeq) {
    return !message.mine && !message.readAt && message.seq && ownReadSeq && *message.seq <= *ownReadSeq;
}
}

namespace ReactionLog {
std::vector<ReactionEvent> pruned(const std::vector<ReactionEvent>& events, MessageDate now) {
    using std::chrono::seconds;
    std::vector<ReactionEvent> young;
    for (const auto& event : events) {
        const bool keep = event.seen ? now - event.seenAt.value_or(event.at) < seconds(kSeenLifetimeSeconds)
                                     : now - event.at < seconds(kUnseenLifetimeSeconds);
        if (keep) young.push_back(event);
    }
    if (young.size() > kMaxEvents) young.erase(young.begin(), young.end() - kMaxEvents);
    return young;
}
}
