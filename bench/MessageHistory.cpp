#include "MessageHistory.h"

#include <string>

#include "Messages/Store/core/MessageDate.h"

namespace MessageHistory {
Contact contact(int number) {
    Contact made = Contact::fresh("cv_" + std::to_string(number), MessageDates::fromMs(kStartMs));
    made.personId = "p_" + std::to_string(number);
    made.name = "Friend " + std::to_string(number);
    return made;
}

ChatMessage message(int i) {
    const std::string id = "m_" + std::to_string(i);
    ChatMessage m{.id = id, .serverId = "ms_" + std::to_string(i), .seq = i,
                  .conversation = "cv_" + std::to_string(i % kConversations),
                  .kind = ChatMessage::Kind::text, .mine = i % 2 == 0,
                  .from = i % 2 == 0 ? std::nullopt : std::optional<std::string>("p_" + std::to_string(i % kConversations)),
                  .sentAt = MessageDates::fromMs(kStartMs + i * 1000.0),
                  .text = "A line of an ordinary conversation, number " + std::to_string(i),
                  .mentions = {}, .replyTo = {}, .replyQuote = {}, .edited = {}, .editedAt = {},
                  .editHighlighted = {}, .epoch = {}, .voice = {}, .file = {}, .stickerRef = {},
                  .stickerThumb = {}, .stickerKind = {}, .stickerClaim = {}, .stickerPrivate = {}, .taps = {},
                  .reactions = {}, .readAt = MessageDates::fromMs(kStartMs + i * 1000.0 + 500), .kept = false,
                  .keptAt = {}, .keptMedia = {}, .keptMediaKey = {}, .fromKeep = {}, .keptByOther = false,
                  .todoItem = {}, .todoChange = {}, .ts = {}, .fk = {}, .commitment = {}, .keptMediaHash = {},
                  .preparing = {}, .sourcePath = {}, .state = ChatMessage::State::delivered};
    if (i % 10 == 0) {
        m.replyTo = "m_" + std::to_string(i - 1);
        m.replyQuote = ReplyQuote{.text = "the line before", .label = {}, .thumb = {}};
    }
    if (i % 7 == 0) m.reactions.push_back({.from = "p_1", .emoji = "👍"});
    if (i % 50 == 0) {
        m.kind = ChatMessage::Kind::voice;
        m.voice = ChatMessage::Voice{.durationMs = 4200, .words = {{"hello", 0, 400}, {"there", 400, 900}},
                                     .language = "en", .timing = "exact", .audio = "voice-" + id};
    }
    return m;
}

MessageState state(int messages) {
    MessageState made;
    for (int i = 0; i < kConversations; ++i) made.contacts.push_back(contact(i));
    made.messages.reserve(static_cast<std::size_t>(messages));
    for (int i = 0; i < messages; ++i) made.messages.push_back(message(i));
    return made;
}
}
