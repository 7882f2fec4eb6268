#pragma once
// One line of a conversation as the messaging state stores it: written, voice, touch, sticker, file
// or a line the conversation writes itself. The stored form is strict: a message that lacks a required
// member, holds a wrong type or an unknown kind or state is not read at all, never patched up.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages/Store/core/MessageDate.h"
#include "Messages/Store/core/ReplyQuote.h"
#include "Messages/Store/core/TodoLineChange.h"
#include "Base/core/Bytes.h"

// A voice message's recording and a file message's file, named inside ChatMessage as Voice and FileInfo.
// They are declared out here because clang 14 does not take a class nested in one still being defined as
// default-constructible (its member initialisers are read only at the outer class's end), so an optional
// of it held by ChatMessage could not be decoded.
struct ChatWord {
    std::string w;
    std::int64_t s = 0;   // start, ms into the recording
    std::int64_t e = 0;   // end, ms into the recording
    bool operator==(const ChatWord&) const = default;
};

struct ChatVoice {
    std::int64_t durationMs = 0;
    std::vector<ChatWord> words;
    std::optional<std::string> language;
    std::string timing;                  // "exact" or "estimate"
    std::optional<std::string> audio;    // blob name, "voice-" + message id

    // Words spread evenly over the length, or none at all, are worth transcribing here.
    bool needsOwnTranscript() const;
    bool operator==(const ChatVoice&) const = default;
};

struct ChatFileInfo {
    std::string name;
    std::int64_t bytes = 0;
    std::string type;                              // MIME type
    std::optional<std::string> stored;             // blob name, "file-" + message id
    std::optional<std::vector<std::string>> listing;
    bool blurred = false;
    std::optional<std::string> media;              // "photo" or "video"
    std::optional<Bytes> thumb;
    std::optional<std::int64_t> durationMs;
    std::optional<std::int64_t> w;
    std::optional<std::int64_t> h;
    bool operator==(const ChatFileInfo&) const = default;
};

struct ChatMessage {
    enum class Kind { text, voice, touch, sticker, file, system };
    enum class State { sending, sent, delivered, failed, notDelivered };

    struct Reaction {
        std::string from;
        std::string emoji;
        bool operator==(const Reaction&) const = default;
    };

    using Word = ChatWord;
    using Voice = ChatVoice;
    using FileInfo = ChatFileInfo;

    // Every field is stated where a message is made; the order is the stored record's.
    std::string id;
    std::optional<std::string> serverId;
    std::optional<std::int64_t> seq;
    std::string conversation;
    Kind kind;
    bool mine;
    std::optional<std::string> from;
    MessageDate sentAt;
    std::optional<std::string> text;
    std::optional<std::vector<std::string>> mentions;
    std::optional<std::string> replyTo;
    std::optional<ReplyQuote> replyQuote;
    std::optional<bool> edited;
    std::optional<MessageDate> editedAt;
    std::optional<bool> editHighlighted;
    std::optional<std::int64_t> epoch;
    std::optional<Voice> voice;
    std::optional<FileInfo> file;
    std::optional<std::string> stickerRef;
    std::optional<std::string> stickerThumb;
    std::optional<std::string> stickerKind;
    std::optional<std::string> stickerClaim;
    std::optional<bool> stickerPrivate;
    std::optional<std::vector<std::int64_t>> taps;
    std::vector<Reaction> reactions;
    std::optional<MessageDate> readAt;
    bool kept;
    std::optional<MessageDate> keptAt;
    std::optional<std::string> keptMedia;
    std::optional<Bytes> keptMediaKey;
    std::optional<bool> fromKeep;
    bool keptByOther;
    std::optional<std::string> todoItem;
    std::optional<TodoLineChange> todoChange;
    std::optional<std::int64_t> ts;
    std::optional<std::string> fk;
    std::optional<std::string> commitment;
    std::optional<std::string> keptMediaHash;
    std::optional<bool> preparing;
    std::optional<std::string> sourcePath;
    State state;

    bool operator==(const ChatMessage&) const = default;
};

std::string_view text(ChatMessage::Kind kind);
std::string_view text(ChatMessage::State state);

// Decoding throws DecodeError naming the offending member; encoding leaves absent optionals out.
void from_json(const nlohmann::json& j, ChatMessage::Reaction& reaction);
void to_json(nlohmann::json& j, const ChatMessage::Reaction& reaction);
void from_json(const nlohmann::json& j, ChatMessage::Word& word);
void to_json(nlohmann::json& j, const ChatMessage::Word& word);
void from_json(const nlohmann::json& j, ChatMessage::Voice& voice);
void to_json(nlohmann::json& j, const ChatMessage::Voice& voice);
void from_json(const nlohmann::json& j, ChatMessage::FileInfo& file);
void to_json(nlohmann::json& j, const ChatMessage::FileInfo& file);
void from_json(const nlohmann::json& j, ChatMessage& message);
void to_json(nlohmann::json& j, const ChatMessage& message);
