#pragma once
// Replies and edits of text messages. A reply names the message it answers and carries a short
// quote of it, so it keeps its context on devices where that message has gone or never arrived.
// Edits are allowed on the user's own fresh texts, and believed only from whoever wrote the text.
// Everything here is a pure function of its arguments and may run on any thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages/Store/core/ChatMessage.h"
#include "Messages/Store/core/MessageDate.h"
#include "Messages/Store/core/ReplyQuote.h"
#include "Base/core/Bytes.h"

namespace ReplyQuotes {
inline constexpr std::size_t kTextLimit = 140;    // characters of a quoted or received text
inline constexpr std::size_t kLabelLimit = 80;    // characters of a received label
inline constexpr std::size_t kRefLimit = 64;      // characters of a received reference

// The quote of a local message, by its kind: a text quotes its words, anything else a label.
ReplyQuote make(const ChatMessage& answered);

// The value of the member "replyTo" of a reply's sealed content.
nlohmann::json replyTo(const ReplyQuote& quote, const std::string& ref, bool includeQuote);

// The quote read from a received reply object; none when it carries neither text nor label.
// A thumb that is not a small, sane JPEG is dropped, never the quote.
std::optional<ReplyQuote> received(const std::optional<nlohmann::json>& quote,
                                   const std::optional<nlohmann::json>& thumb);

struct ParsedReply {
    std::optional<std::string> ref;
    std::optional<ReplyQuote> quote;
    bool operator==(const ParsedReply&) const = default;
};

using ServerToRef = std::function<std::optional<std::string>(const std::string& serverId)>;

// Reads a received reply member: the current object form, or the older text that named the answered
// message by the server's id for it. Anything else gives neither reference nor quote.
ParsedReply parseReply(const std::optional<nlohmann::json>& member, const ServerToRef& serverToRef);

// The lookup the older form needs: the id of the first message of `conversation`, in stored order,
// whose server id or id is `serverId`; none for an empty text.
std::optional<std::string> refForServerId(const std::vector<ChatMessage>& messages, const std::string& conversation,
                                          const std::string& serverId);
}

// What the line above a reply's body says; the conversation view draws it.
struct QuoteLineContent {
    std::optional<ReplyQuote> quote;        // the quote shown, if any
    std::string text;                       // its text, else its label, else the "gone" sentence
    bool italic = false;                    // there is no quote at all
    std::optional<std::string> jumpTarget;  // the answered message's id while it is on this computer

    std::optional<std::string> tooltip() const;
    std::string accessibilityLabel() const;
};

// `answered` is the store's message with the reply's replyTo id, or null when there is none.
QuoteLineContent quoteLineContent(const ChatMessage& reply, const ChatMessage* answered);

namespace EditRules {
inline constexpr double kEditWindowMs = 900'000;   // 15 minutes after sending

bool canEdit(const ChatMessage& message, MessageDate now);
// The message the up-arrow key edits: only the user's latest own message counts (touches and system
// lines aside), and when that one cannot be edited nothing older is offered. Null when none.
const ChatMessage* lastEditable(const std::vector<ChatMessage>& conversation, MessageDate now);
// Whether an arriving edit of `original`, sent by person `from`, is believed.
bool accepts(const ChatMessage& original, const std::string& from, const std::optional<std::string>& me);
}
