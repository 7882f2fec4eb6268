#pragma once
// Which messages count as unread, and which received reactions are still worth showing. Pure rules,
// safe on any thread; the message store applies them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Messages/Store/core/ChatMessage.h"
#include "Messages/Store/core/MessageDate.h"
#include "Messages/Store/core/StateRecords.h"

namespace UnreadRules {
// Another person's unread text, voice, sticker or file. A message from the user's own person id that
// came from another of their devices never counts.
bool counts(const ChatMessage& message, const std::optional<std::string>& me);
// The user already read it on another device: not theirs, unread, and at or below the sequence that
// device reported read.
bool readElsewhere(const ChatMessage& message, std::optional<std::int64_t> ownReadSeq);
}

namespace ReactionLog {
inline constexpr std::int64_t kSeenLifetimeSeconds = 86'400;
inline constexpr std::int64_t kUnseenLifetimeSeconds = 604'800;
inline constexpr std::size_t kMaxEvents = 300;

// The events still young at `now`, in their order: a seen one for a day after it was seen, an unseen
// one for a week after it came; of more than 300, the last 300.
std::vector<ReactionEvent> pruned(const std::vector<ReactionEvent>& events, MessageDate now);
}
