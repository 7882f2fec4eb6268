#include "Messages/Store/core/ReplyEdit.h"

#include <cstdint>
#include <cstdio>

#include "Base/core/Base64.h"
#include "Base/core/Localized.h"
#include "Messages/Store/core/Graphemes.h"

namespace {
constexpr std::size_t kThumbTextLimit = 8'000;
constexpr std::size_t kThumbByteLimit = 65'536;
constexpr int kThumbSideLimit = 1'024;

// " · m:ss" after a label, for the length of a recording.
std::string lengthSuffix(std::int64_t durationMs) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, " \u00B7 %lld:%02lld", static_cast<long long>(durationMs / 60'000),
                  static_cast<long long>((durationMs / 1'000) % 60));
    return buffer;
}

std::string voiceLabel(const ChatMessage& message) {
    //: Quote of a voice message inside a reply
    std::string label = LOCALIZED("ReplyQuote", "Voice message");
    if (message.voice) label += lengthSuffix(message.voice->durationMs);
    return label;
}

ReplyQuote fileQuote(const ChatMessage& message) {
    const auto& file = message.file;
    const auto media = file ? file->media : std::nullopt;
    if (media == "photo")
        //: Screen reader: a photo in a conversation
        return {.text = std::nullopt, .label = LOCALIZED("ReplyQuote", "Photo"), .thumb = file->thumb};
    if (media == "video") {
        //: Screen reader: a video in a conversation
        std::string label = LOCALIZED("ReplyQuote", "Video");
        if (file->durationMs) label += lengthSuffix(*file->durationMs);
        return {.text = std::nullopt, .label = label, .thumb = file->thumb};
    }
    //: Quote of a file inside a reply; %1 is the file's name
    const std::string label = Localized::format(LOCALIZED("ReplyQuote", "File: %1"), {file ? file->name : ""});
    return {.text = std::nullopt, .label = label, .thumb = std::nullopt};
}

// The width and height a JPEG's frame header states, or none when the bytes are not a JPEG that
// reaches one. Thumbs come from other people, so every length is checked against the end.
std::optional<std::pair<int, int>> jpegSize(const Bytes& bytes) {
    const std::size_t n = bytes.size();
    if (n < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    while (at + 1 < n) {
        if (bytes[at] != 0xFF) return std::nullopt;
        while (at < n && bytes[at] == 0xFF) ++at;   // fill bytes
        if (at >= n) return std::nullopt;
        const std::uint8_t marker = bytes[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;   // no length follows
        if (marker == 0xD9 || marker == 0xDA || at + 2 > n) return std::nullopt;  // no frame before the data
        const std::size_t length = (std::size_t{bytes[at]} << 8) | bytes[at + 1];
        if (length < 2 || at + length > n) return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7) return std::nullopt;
            const int height = (bytes[at + 3] << 8) | bytes[at + 4];
            const int width = (bytes[at + 5] << 8) | bytes[at + 6];
            return std::pair{width, height};
        }
        at += length;
    }
    return std::nullopt;
}

// The thumb a received quote keeps: small base64 of a small JPEG of sane size.
std::optional<Bytes> vettedThumb(const std::optional<std::string>& text) {
    if (!text || text->size() > kThumbTextLimit) return std::nullopt;
    auto bytes = Base64::decode(*text);
    if (!bytes || bytes->size() > kThumbByteLimit) return std::nullopt;
    const auto size = jpegSize(*bytes);
    const auto sane = [](int side) { return side >= 1 && side <= kThumbSideLimit; };
    if (!size || !sane(size->first) || !sane(size->second)) return std::nullopt;
    return bytes;
}

std::optional<std::string> textOf(const nlohmann::json& j) {
    if (j.is_string()) return j.get<std::string>();
    return std::nullopt;
}

std::optional<std::string> textMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? std::nullopt : textOf(*it);
}

std::optional<std::string> cut(const std::optional<std::string>& text, std::size_t limit) {
    if (!text) return std::nullopt;
    return Graphemes::prefix(*text, limit);
}
}

namespace ReplyQuotes {
ReplyQuote make(const ChatMessage& answered) {
    using Kind = ChatMessage::Kind;
    switch (answered.kind) {
    case Kind::text:
        return {.text = Graphemes::prefix(answered.text.value_or(""), kTextLimit), .label = {}, .thumb = {}};
    case Kind::voice:
        return {.text = std::nullopt, .label = voiceLabel(answered), .thumb = std::nullopt};
    case Kind::sticker:
        //: Quote of a sticker inside a reply
        return {.text = std::nullopt, .label = LOCALIZED("ReplyQuote", "Sticker"), .thumb = std::nullopt};
    case Kind::file:
        return fileQuote(answered);
    case Kind::touch:
    case Kind::system:
        break;
    }
    //: Placeholder of the text field of a conversation
    return {.text = std::nullopt, .label = LOCALIZED("ReplyQuote", "Message"), .thumb = std::nullopt};
}

nlohmann::json replyTo(const ReplyQuote& quote, const std::string& ref, bool includeQuote) {
    nlohmann::json object = {{"ref", ref}};
    if (!includeQuote) return object;
    if (auto shown = quote.shown()) object["quote"] = *shown;
    if (quote.thumb) object["thumb"] = Base64::encode(*quote.thumb);
    return object;
}

std::optional<ReplyQuote> received(const std::optional<nlohmann::json>& quote,
                                   const std::optional<nlohmann::json>& thumb) {
    std::optional<std::string> thumbText = thumb ? textOf(*thumb) : std::nullopt;
    ReplyQuote result;
    if (quote && quote->is_string()) {
        result.text = cut(quote->get<std::string>(), kTextLimit);
    } else if (quote && quote->is_object()) {
        result.text = cut(textMember(*quote, "text"), kTextLimit);
        result.label = cut(textMember(*quote, "label"), kLabelLimit);
        if (!thumbText) thumbText = textMember(*quote, "thumb");
    } else {
        return std::nullopt;
    }
    if (!result.text && !result.label) return std::nullopt;
    result.thumb = vettedThumb(thumbText);
    return result;
}

ParsedReply parseReply(const std::optional<nlohmann::json>& member, const ServerToRef& serverToRef) {
    if (!member) return {};
    if (member->is_object()) {
        const auto ref = textMember(*member, "ref");
        if (!ref || Graphemes::count(*ref) > kRefLimit) return {};
        const auto valueOf = [&](const char* key) -> std::optional<nlohmann::json> {
            const auto it = member->find(key);
            return it == member->end() ? std::nullopt : std::optional<nlohmann::json>(*it);
        };
        return {.ref = ref, .quote = received(valueOf("quote"), valueOf("thumb"))};
    }
    if (member->is_string()) return {.ref = serverToRef(member->get<std::string>()), .quote = std::nullopt};
    return {};
}

std::optional<std::string> refForServerId(const std::vector<ChatMessage>& messages, const std::string& conversation,
                                          const std::string& serverId) {
    if (serverId.empty()) return std::nullopt;
    for (const auto& message : messages)
        if (message.conversation == conversation && (message.serverId == serverId || message.id == serverId))
            return message.id;
    return std::nullopt;
}
}

std::optional<std::string> QuoteLineContent::tooltip() const {
    if (!jumpTarget) return std::nullopt;
    //: Tooltip on the quote above a reply: jumps to the message it answers
    return LOCALIZED("QuoteLine", "Go to the original message");
}

std::string QuoteLineContent::accessibilityLabel() const {
    //: Screen reader: the quote above a reply; %1 is what it quotes
    return Localized::format(LOCALIZED("QuoteLine", "In reply to: %1"), {text});
}

QuoteLineContent quoteLineContent(const ChatMessage& reply, const ChatMessage* answered) {
    QuoteLineContent line;
    const bool present = reply.replyTo && answered && answered->id == *reply.replyTo;
    line.quote = reply.replyQuote;
    if (!line.quote && present) line.quote = ReplyQuotes::make(*answered);
    if (present) line.jumpTarget = answered->id;
    if (auto shown = line.quote ? line.quote->shown() : std::nullopt) {
        line.text = *shown;
    } else {
        //: Shown above a reply whose original message no longer exists on this computer
        line.text = LOCALIZED("QuoteLine", "The original message is gone");
        line.italic = !line.quote;
    }
    return line;
}

namespace EditRules {
bool canEdit(const ChatMessage& message, MessageDate now) {
    return message.mine && message.kind == ChatMessage::Kind::text && message.serverId &&
           message.state != ChatMessage::State::failed &&
           MessageDates::ms(now) - MessageDates::ms(message.sentAt) <= kEditWindowMs;
}

const ChatMessage* lastEditable(const std::vector<ChatMessage>& conversation, MessageDate now) {
    for (auto it = conversation.rbegin(); it != conversation.rend(); ++it) {
        const bool aside = !it->mine || it->kind == ChatMessage::Kind::touch || it->kind == ChatMessage::Kind::system;
        if (aside) continue;
        return canEdit(*it, now) ? &*it : nullptr;
    }
    return nullptr;
}

bool accepts(const ChatMessage& original, const std::string& from, const std::optional<std::string>& me) {
    if (original.kind != ChatMessage::Kind::text) return false;
    if (original.mine) return me && from == *me;
    return original.from && from == *original.from;
}
}
