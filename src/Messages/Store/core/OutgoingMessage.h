#pragma once
// One message the messages service asks the backend to send: what it is and what it carries.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Base/core/Bytes.h"
#include "Messages/Store/core/ChatMessage.h"

struct OutgoingMessage {
    struct Edit {
        std::string ref;        // the edited message's own id (its envelope ref when it was sent)
        std::string serverId;
    };
    struct File {
        Bytes data;
        std::string name;
        std::string type;                  // a content type
        std::optional<std::string> media;  // "photo", "video", ...
        std::optional<Bytes> thumb;
        std::optional<std::int64_t> durationMs, w, h;
    };
    struct Voice {
        Bytes audio;
        std::int64_t durationMs = 0;
        std::vector<ChatMessage::Word> words;
        std::optional<std::string> language;
    };
    struct Sticker {
        std::string ref;        // "selfie": the person's own selfie sticker
        std::optional<std::string> title;
    };

    std::string id;
    std::string conversation;
    ChatMessage::Kind kind = ChatMessage::Kind::text;
    std::optional<std::string> text;
    std::optional<std::string> replyTo;
    std::optional<std::vector<std::string>> mentions;
    std::optional<Edit> edit;
    std::optional<std::vector<std::int64_t>> taps;
    std::optional<Sticker> sticker;
    std::optional<File> file;
    std::optional<Voice> voice;
    std::optional<std::string> todoItem;   // the to-do item a voice message belongs to
    std::optional<std::string> stickerKind;
    std::optional<std::string> stickerThumb;
    bool stickerPrivate = false;
};
