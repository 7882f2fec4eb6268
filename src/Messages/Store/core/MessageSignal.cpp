#include "Messages/Store/core/MessageSignal.h"

#include <algorithm>

#include "Base/core/Decode.h"

namespace MessageSignals {
namespace {
constexpr int kContentVersion = 1;

const ChatMessage* find(std::string_view id, const std::vector<ChatMessage>& messages) {
    auto it = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.id == id; });
    return it == messages.end() ? nullptr : &*it;
}

std::optional<std::string> text(const nlohmann::json& j, std::string_view key) {
    return j.is_object() ? Decode::lenient<std::string>(j, key) : std::nullopt;
}
}

std::optional<std::string> target(std::string_view messageId, const std::vector<ChatMessage>& messages) {
    const ChatMessage* message = find(messageId, messages);
    return message ? message->serverId : std::nullopt;
}

std::optional<nlohmann::json> sealedContent(const MessageSignal& signal, std::string_view targetServerId) {
    if (const auto* reaction = std::get_if<Reaction>(&signal)) {
        // A withdrawn reaction still names the key, with null, so the receiver knows to remove it.
        return nlohmann::json{{"v", kContentVersion}, {"t", "reaction"}, {"target", targetServerId},
                              {"emoji", reaction->emoji ? nlohmann::json(*reaction->emoji) : nlohmann::json()}};
    }
    if (const auto* kept = std::get_if<Kept>(&signal))
        return nlohmann::json{{"v", kContentVersion}, {"t", "kept"}, {"target", targetServerId}, {"kept", kept->kept}};
    return std::nullopt;
}

std::optional<std::int64_t> readSeq(const Read& read, const std::vector<ChatMessage>& messages) {
    std::optional<std::int64_t> highest;
    for (const auto& id : read.messages) {
        const ChatMessage* message = find(id, messages);
        if (message && message->seq && (!highest || *message->seq > *highest)) highest = message->seq;
    }
    return highest;
}

nlohmann::json readFrame(std::string_view conversationId, std::int64_t seq) {
    return {{"t", "read"}, {"conversationId", conversationId}, {"seq", seq}};
}

nlohmann::json readBody(std::int64_t seq) { return {{"seq", seq}}; }

std::optional<MessageSignal> fromReadFrame(const nlohmann::json& frame, const std::optional<std::string>& me) {
    if (text(frame, "t") != "read" || !text(frame, "conversationId")) return std::nullopt;
    const auto personId = text(frame, "personId");
    const auto seq = Decode::lenient<std::int64_t>(frame, "seq");
    if (!personId || !seq) return std::nullopt;
    if (me && *personId == *me) return ReadElsewhere{*seq};
    return ReadUpTo{*seq};
}

std::optional<MessageSignal> fromSealedContent(const nlohmann::json& content) {
    const auto kind = text(content, "t");
    const auto targetId = text(content, "target");
    if (!kind || !targetId) return std::nullopt;
    if (*kind == "reaction") return Reaction{*targetId, text(content, "emoji")};
    if (*kind == "kept") return Kept{*targetId, Decode::lenient<bool>(content, "kept").value_or(false)};
    return std::nullopt;
}
}
