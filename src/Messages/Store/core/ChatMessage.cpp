#include "Messages/Store/core/ChatMessage.h"

#include "Messages/Store/core/MessageCodec.h"

using MessageCodec::put;
using MessageCodec::putBytes;
using MessageCodec::putDate;

namespace {
constexpr std::pair<ChatMessage::Kind, std::string_view> kKinds[] = {
    {ChatMessage::Kind::text, "text"},       {ChatMessage::Kind::voice, "voice"},
    {ChatMessage::Kind::touch, "touch"},     {ChatMessage::Kind::sticker, "sticker"},
    {ChatMessage::Kind::file, "file"},       {ChatMessage::Kind::system, "system"},
};
constexpr std::pair<ChatMessage::State, std::string_view> kStates[] = {
    {ChatMessage::State::sending, "sending"},     {ChatMessage::State::sent, "sent"},
    {ChatMessage::State::delivered, "delivered"}, {ChatMessage::State::failed, "failed"},
    {ChatMessage::State::notDelivered, "notDelivered"},
};
}

std::string_view text(ChatMessage::Kind kind) { return MessageCodec::textOf(kind, kKinds); }
std::string_view text(ChatMessage::State state) { return MessageCodec::textOf(state, kStates); }

bool ChatMessage::Voice::needsOwnTranscript() const { return words.empty() || timing == "estimate"; }

void from_json(const nlohmann::json& j, ChatMessage::Reaction& reaction) {
    reaction.from = Decode::required<std::string>(j, "from");
    reaction.emoji = Decode::required<std::string>(j, "emoji");
}

void to_json(nlohmann::json& j, const ChatMessage::Reaction& reaction) {
    j = {{"from", reaction.from}, {"emoji", reaction.emoji}};
}

void from_json(const nlohmann::json& j, ChatMessage::Word& word) {
    word.w = Decode::required<std::string>(j, "w");
    word.s = Decode::required<std::int64_t>(j, "s");
    word.e = Decode::required<std::int64_t>(j, "e");
}

void to_json(nlohmann::json& j, const ChatMessage::Word& word) { j = {{"w", word.w}, {"s", word.s}, {"e", word.e}}; }

void from_json(const nlohmann::json& j, ChatMessage::Voice& voice) {
    voice.durationMs = Decode::required<std::int64_t>(j, "durationMs");
    voice.words = Decode::required<std::vector<ChatMessage::Word>>(j, "words");
    voice.language = Decode::optional<std::string>(j, "language");
    voice.timing = Decode::required<std::string>(j, "timing");
    voice.audio = Decode::optional<std::string>(j, "audio");
}

void to_json(nlohmann::json& j, const ChatMessage::Voice& voice) {
    j = {{"durationMs", voice.durationMs}, {"words", voice.words}, {"timing", voice.timing}};
    put(j, "language", voice.language);
    put(j, "audio", voice.audio);
}

void from_json(const nlohmann::json& j, ChatMessage::FileInfo& file) {
    file.name = Decode::required<std::string>(j, "name");
    file.bytes = Decode::required<std::int64_t>(j, "bytes");
    file.type = Decode::required<std::string>(j, "type");
    file.stored = Decode::optional<std::string>(j, "stored");
    file.listing = Decode::optional<std::vector<std::string>>(j, "listing");
    file.blurred = Decode::required<bool>(j, "blurred");
    file.media = Decode::optional<std::string>(j, "media");
    file.thumb = MessageCodec::optionalBytes(j, "thumb");
    file.durationMs = Decode::optional<std::int64_t>(j, "durationMs");
    file.w = Decode::optional<std::int64_t>(j, "w");
    file.h = Decode::optional<std::int64_t>(j, "h");
}

void to_json(nlohmann::json& j, const ChatMessage::FileInfo& file) {
    j = {{"name", file.name}, {"bytes", file.bytes}, {"type", file.type}, {"blurred", file.blurred}};
    put(j, "stored", file.stored);
    put(j, "listing", file.listing);
    put(j, "media", file.media);
    putBytes(j, "thumb", file.thumb);
    put(j, "durationMs", file.durationMs);
    put(j, "w", file.w);
    put(j, "h", file.h);
}

namespace {
// Who sent it, when, and what it says.
void readBody(const Decode::Members& j, ChatMessage& m) {
    m.id = j.required<std::string>("id");
    m.serverId = j.optional<std::string>("serverId");
    m.seq = j.optional<std::int64_t>("seq");
    m.conversation = j.required<std::string>("conversation");
    m.kind = MessageCodec::requiredEnum(j, "kind", kKinds);
    m.mine = j.required<bool>("mine");
    m.from = j.optional<std::string>("from");
    m.sentAt = MessageDates::required(j, "sentAt");
    m.text = j.optional<std::string>("text");
    m.mentions = j.optional<std::vector<std::string>>("mentions");
    m.replyTo = j.optional<std::string>("replyTo");
    m.replyQuote = j.optional<ReplyQuote>("replyQuote");
    m.edited = j.optional<bool>("edited");
    m.editedAt = MessageDates::optional(j, "editedAt");
    m.editHighlighted = j.optional<bool>("editHighlighted");
    m.epoch = j.optional<std::int64_t>("epoch");
    m.voice = j.optional<ChatMessage::Voice>("voice");
    m.file = j.optional<ChatMessage::FileInfo>("file");
    m.stickerRef = j.optional<std::string>("stickerRef");
    m.stickerThumb = j.optional<std::string>("stickerThumb");
    m.stickerKind = j.optional<std::string>("stickerKind");
    m.stickerClaim = j.optional<std::string>("stickerClaim");
    m.stickerPrivate = j.optional<bool>("stickerPrivate");
    m.taps = j.optional<std::vector<std::int64_t>>("taps");
}

// What happened to it afterwards: reactions, reading, keeping, to-dos, sealing and delivery.
void readLife(const Decode::Members& j, ChatMessage& m) {
    m.reactions = j.required<std::vector<ChatMessage::Reaction>>("reactions");
    m.readAt = MessageDates::optional(j, "readAt");
    m.kept = j.required<bool>("kept");
    m.keptAt = MessageDates::optional(j, "keptAt");
    m.keptMedia = j.optional<std::string>("keptMedia");
    m.keptMediaKey = MessageCodec::optionalBytes(j, "keptMediaKey");
    m.fromKeep = j.optional<bool>("fromKeep");
    m.keptByOther = j.required<bool>("keptByOther");
    m.todoItem = j.optional<std::string>("todoItem");
    m.todoChange = j.optional<TodoLineChange>("todoChange");
    m.ts = j.optional<std::int64_t>("ts");
    m.fk = j.optional<std::string>("fk");
    m.commitment = j.optional<std::string>("commitment");
    m.keptMediaHash = j.optional<std::string>("keptMediaHash");
    m.preparing = j.optional<bool>("preparing");
    m.sourcePath = j.optional<std::string>("sourcePath");
    m.state = MessageCodec::requiredEnum(j, "state", kStates);
}

void writeBody(nlohmann::json& j, const ChatMessage& m) {
    put(j, "serverId", m.serverId);
    put(j, "seq", m.seq);
    put(j, "from", m.from);
    put(j, "text", m.text);
    put(j, "mentions", m.mentions);
    put(j, "replyTo", m.replyTo);
    put(j, "replyQuote", m.replyQuote);
    put(j, "edited", m.edited);
    putDate(j, "editedAt", m.editedAt);
    put(j, "editHighlighted", m.editHighlighted);
    put(j, "epoch", m.epoch);
    put(j, "voice", m.voice);
    put(j, "file", m.file);
    put(j, "stickerRef", m.stickerRef);
    put(j, "stickerThumb", m.stickerThumb);
    put(j, "stickerKind", m.stickerKind);
    put(j, "stickerClaim", m.stickerClaim);
    put(j, "stickerPrivate", m.stickerPrivate);
    put(j, "taps", m.taps);
}

void writeLife(nlohmann::json& j, const ChatMessage& m) {
    putDate(j, "readAt", m.readAt);
    putDate(j, "keptAt", m.keptAt);
    put(j, "keptMedia", m.keptMedia);
    putBytes(j, "keptMediaKey", m.keptMediaKey);
    put(j, "fromKeep", m.fromKeep);
    put(j, "todoItem", m.todoItem);
    put(j, "todoChange", m.todoChange);
    put(j, "ts", m.ts);
    put(j, "fk", m.fk);
    put(j, "commitment", m.commitment);
    put(j, "keptMediaHash", m.keptMediaHash);
    put(j, "preparing", m.preparing);
    put(j, "sourcePath", m.sourcePath);
}
}

void from_json(const nlohmann::json& j, ChatMessage& message) {
    // Found once and asked for every key: a history holds tens of thousands of messages.
    const Decode::Members members(j);
    readBody(members, message);
    readLife(members, message);
}

void to_json(nlohmann::json& j, const ChatMessage& m) {
    j = {{"id", m.id},
         {"conversation", m.conversation},
         {"kind", text(m.kind)},
         {"mine", m.mine},
         {"sentAt", MessageDates::json(m.sentAt)},
         {"reactions", m.reactions},
         {"kept", m.kept},
         {"keptByOther", m.keptByOther},
         {"state", text(m.state)}};
    writeBody(j, m);
    writeLife(j, m);
}
