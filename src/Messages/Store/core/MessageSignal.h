#pragma once
// The signals that pass through a conversation without being messages, and their wire forms: the
// sealed contents of reactions and keeps, and the live "read" frames.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages/Store/core/ChatMessage.h"

namespace MessageSignals {
struct Reaction {
    std::string message;                 // a local message id
    std::optional<std::string> emoji;    // none withdraws the person's reaction
    bool operator==(const Reaction&) const = default;
};
struct Read {
    std::vector<std::string> messages;   // local message ids
    bool operator==(const Read&) const = default;
};
struct ReadUpTo {
    std::int64_t seq = 0;
    bool operator==(const ReadUpTo&) const = default;
};
struct ReadElsewhere {
    std::int64_t upTo = 0;
    bool operator==(const ReadElsewhere&) const = default;
};
struct Kept {
    std::string message;
    bool kept = false;
    bool operator==(const Kept&) const = default;
};
struct Unsend {
    std::string message;
    bool operator==(const Unsend&) const = default;
};
}

using MessageSignal = std::variant<MessageSignals::Reaction, MessageSignals::Read, MessageSignals::ReadUpTo,
                                   MessageSignals::ReadElsewhere, MessageSignals::Kept, MessageSignals::Unsend>;

namespace MessageSignals {
// The server id a reaction, keep or unsend targets: nothing when the message is not among `messages`
// or has no server id yet, and then nothing is sent.
std::optional<std::string> target(std::string_view messageId, const std::vector<ChatMessage>& messages);

// The sealed content of a reaction or keep to `targetServerId`; nothing for the other signals.
std::optional<nlohmann::json> sealedContent(const MessageSignal& signal, std::string_view targetServerId);

// The highest sequence number among the read messages; nothing when none of them has one.
std::optional<std::int64_t> readSeq(const Read& read, const std::vector<ChatMessage>& messages);
// The live frame and the POST body that tell the server how far the conversation was read.
nlohmann::json readFrame(std::string_view conversationId, std::int64_t seq);
nlohmann::json readBody(std::int64_t seq);

// A received live "read" frame: the user's own reading elsewhere when its person is `me`, else the
// other person's. Nothing when the frame is not such a frame.
std::optional<MessageSignal> fromReadFrame(const nlohmann::json& frame, const std::optional<std::string>& me);

// A received sealed reaction or keep content. The signal names the server id in "target"; the caller
// maps it to its local message. Nothing for any other content.
std::optional<MessageSignal> fromSealedContent(const nlohmann::json& content);
}
