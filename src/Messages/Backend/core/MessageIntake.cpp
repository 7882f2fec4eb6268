#include "Messages/Backend/core/MessageIntake.h"

#include <algorithm>
#include <span>

#include "Base/core/Base64.h"
#include "Base/core/JsonReader.h"
#include "Messages/Backend/core/GroupInfoWire.h"
#include "Messages/Backend/core/InboundLimits.h"
#include "Messages/Backend/core/ReceiveChecks.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/Store/core/Graphemes.h"
#include "Messages/Store/core/ReplyEdit.h"
#include "Messages/Store/core/SafePath.h"
#include "Messages/Store/core/UnreadRules.h"

namespace MessageIntake {
namespace {
using json = nlohmann::json;

const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text(const json& object, std::string_view key) {
    const auto* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> integer(const json& object, std::string_view key) {
    const auto* value = member(object, key);
    if (!value || !value->is_number_integer()) return std::nullopt;
    // An unsigned beyond the signed range is no whole number a sender could mean.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return value->get<std::int64_t>();
}

ChatMessage messageTemplate(const Arrival& a, const MessageState& state, const ReceiveChecks::Stamps& stamps,
                            std::optional<std::int64_t> ownReadSeq, MessageDate now) {
    ChatMessage m{};
    m.id = a.ref;
    m.serverId = a.id;
    m.seq = integer(a.envelope, "seq");
    m.conversation = a.cid;
    m.kind = ChatMessage::Kind::text;
    m.mine = state.personId && *state.personId == a.person;
    m.from = a.person;
    m.sentAt = a.sentAt;
    m.epoch = integer(a.envelope, "epoch");
    m.ts = stamps.ts;
    m.fk = stamps.fk;
    if (stamps.fk) m.commitment = text(a.envelope, "commitment");
    m.kept = false;
    m.keptByOther = false;
    m.state = ChatMessage::State::delivered;
    if (UnreadRules::readElsewhere(m, ownReadSeq)) m.readAt = now;
    return m;
}

void reply(ChatMessage& m, const json& content, const MessageState& state) {
    const auto* value = member(content, "replyTo");
    const auto parsed = ReplyQuotes::parseReply(value ? std::optional<json>(*value) : std::nullopt,
                                                [&](const std::string& serverId) {
                                                    return ReplyQuotes::refForServerId(state.messages, m.conversation, serverId);
                                                });
    m.replyTo = parsed.ref;
    m.replyQuote = parsed.ref ? parsed.quote : std::nullopt;
}

Incoming message(ChatMessage m, std::optional<Bytes> audio = std::nullopt, std::optional<Bytes> file = std::nullopt) {
    return Incoming{Incoming::Message{std::move(m), std::move(audio), std::move(file)}};
}

Read done(std::optional<Incoming> item) {
    Read out;
    out.item = std::move(item);
    return out;
}

std::optional<Incoming> edit(const Arrival& a, const json& content, const MessageState& state,
                             const ReceiveChecks::Stamps& stamps) {
    const auto original = ReceiveChecks::token(text(content, "edit"));
    const auto newText = text(content, "text");
    if (!original || !newText) return std::nullopt;
    const auto it = std::find_if(state.messages.begin(), state.messages.end(),
                                 [&](const ChatMessage& m) { return m.id == *original; });
    const ChatMessage* stored = it == state.messages.end() ? nullptr : &*it;
    if (!ReceiveChecks::editAccepted(stored, a.person, state.personId, a.cid, a.cls, a.sentAt, stamps.ts))
        return std::nullopt;
    return Incoming{Incoming::Edit{a.cid, *original, InboundLimits::clip(*newText, kTextChars, kTextScalars), a.person}};
}

std::optional<Incoming> todoNotice(const Arrival& a, const json& content, bool mine) {
    if (mine) return std::nullopt;
    const auto item = ReceiveChecks::token(text(content, "item"));
    if (!item) return std::nullopt;
    std::optional<TodoNoticeStatus> status;
    if (text(content, "kind") == "status") {
        const auto* value = member(content, "status");
        status = value ? todoNoticeStatus(*value) : std::nullopt;
        if (!status) return std::nullopt;
    }
    return Incoming{Incoming::TodoNotice{a.cid, *item, Graphemes::prefix(text(content, "text").value_or(""), kTodoNoticeChars),
                                         std::move(status), a.person, a.ref}};
}

void readSticker(ChatMessage& m, const json& content, const PictureSize& pictureSize) {
    m.kind = ChatMessage::Kind::sticker;
    if (const auto share = text(content, "share"); share && share->size() <= kMaxShareBytes) m.stickerRef = share;
    if (const auto title = text(content, "title")) m.text = InboundLimits::clip(*title, kStickerTitleChars);
    if (const auto thumb = text(content, "thumb")) m.stickerThumb = stickerThumb(*thumb, pictureSize);
    if (const auto kind = text(content, "kind"); kind && (*kind == "made" || *kind == "pack" || *kind == "emoji"))
        m.stickerKind = kind;
    if (const auto* p = member(content, "private"); p && p->is_boolean() && p->get<bool>()) m.stickerPrivate = true;
}

std::optional<Incoming> signal(const Arrival& a, const json& content, const MessageState& state, bool kept) {
    const auto target = ReceiveChecks::signalTarget(state.messages, member(content, "target"), a.cid);
    if (!target) return std::nullopt;
    if (kept) {
        const auto* flag = member(content, "kept");
        const bool on = flag && flag->is_boolean() && flag->get<bool>();
        return Incoming{Incoming::Signal{MessageSignals::Kept{*target, on}, a.cid, a.person}};
    }
    return Incoming{Incoming::Signal{MessageSignals::Reaction{*target, InboundLimits::emoji(text(content, "emoji"))}, a.cid, a.person}};
}

bool sideFits(std::int64_t side, std::int64_t most) { return side >= 1 && side <= most; }
}  // namespace

Read read(const Arrival& a, const MessageState& state, std::optional<std::int64_t> ownReadSeq, MessageDate now,
          const PictureSize& pictureSize) {
    if (a.plain.size() > kMaxPlainBytes) return {};
    const auto parsed = JsonReader::tryParse(std::span<const std::uint8_t>(a.plain.data(), a.plain.size()));
    if (!parsed || !parsed->is_object()) return {};
    const auto& content = *parsed;
    const auto t = text(content, "t");
    if (!t) return {};
    if (a.cls == "control" && *t != "groupinfo" && *t != "todo") return {};
    const bool mine = state.personId && *state.personId == a.person;
    const auto stamps = a.version < 2 ? ReceiveChecks::Stamps{} : ReceiveChecks::stamps(a.plain);
    auto m = messageTemplate(a, state, stamps, ownReadSeq, now);

    if (a.cls == "edit" || *t == "edit" || (*t == "text" && member(content, "edit"))) return done(edit(a, content, state, stamps));
    if (*t == "todo") {
        const auto sentAt = text(a.envelope, "sentAt");
        return done(Incoming{Incoming::Todo{a.cid, a.plain, a.person, a.device, sentAt, integer(a.envelope, "seq"),
                                            integer(a.envelope, "epoch")}});
    }
    if (*t == "todonotice") return done(todoNotice(a, content, mine));
    if (*t == "text") {
        if (const auto body = text(content, "body")) m.text = InboundLimits::clip(*body, kTextChars, kTextScalars);
        m.mentions = mentions(member(content, "mentions"));
        reply(m, content, state);
        return done(message(std::move(m)));
    }
    if (*t == "voice" || *t == "file") {
        Read out;
        out.next = *t == "voice" ? Read::Next::voice : Read::Next::file;
        reply(m, content, state);
        out.message = std::move(m);
        out.content = content;
        out.blobHash = stamps.blobHash;
        return out;
    }
    if (*t == "sticker") {
        readSticker(m, content, pictureSize);
        return done(message(std::move(m)));
    }
    if (*t == "groupinfo") {
        const auto name = text(content, "name");
        if (!name) return {};
        Read out;
        out.groupName = InboundLimits::clip(*name, kGroupNameChars);
        if (out.groupName.empty()) return {};
        out.next = Read::Next::groupInfo;
        out.atLeast = integer(a.envelope, "epoch");
        out.style = GroupInfoWire::style(content);
        if (mine) {
            out.ownEpoch = integer(content, "epoch");
            if (!out.ownEpoch) out.ownEpoch = out.atLeast;
        }
        return out;
    }
    if (*t == "selfie") {
        m.kind = ChatMessage::Kind::sticker;
        m.stickerRef = "selfie";
        return done(message(std::move(m)));
    }
    if (*t == "touch") {
        m.kind = ChatMessage::Kind::touch;
        std::vector<std::int64_t> taps;
        if (const auto* list = member(content, "taps");
            list && list->is_array() && std::all_of(list->begin(), list->end(), [](const json& j) { return j.is_number_integer(); }))
            for (std::size_t i = 0; i < list->size() && i < kMaxTaps; ++i) taps.push_back((*list)[i].get<std::int64_t>());
        m.taps = std::move(taps);
        Read out;
        out.log = "messages: touch " + a.ref + " decrypted";
        if (mine) {
            *out.log += " (mine, from another of my devices: not played)";
            out.ownTouch = TouchMark{a.ref, a.cid, a.sentAt, true};
            return out;
        }
        out.item = message(std::move(m));
        return out;
    }
    if (*t == "reaction") return done(signal(a, content, state, false));
    if (*t == "kept") return done(signal(a, content, state, true));
    return {};
}

bool mayNameGroup(const GroupChain::Result& group, const std::string& person) {
    const bool leads = group.owner == person || group.admins.contains(person);
    return leads && group.active.contains(person);
}

BlobPlace blobPlace(const json& envelope, const json& content, bool voice) {
    const auto fail = [voice] { return E2E::Failure::malformed(voice ? "voice blob" : "file blob"); };
    const auto* blob = member(envelope, "blob");
    const auto url = blob ? text(*blob, "url") : std::nullopt;
    if (!url || url->empty()) throw fail();
    const auto keyText = text(content, "blobKey");
    auto key = keyText ? Base64::decode(*keyText) : std::nullopt;
    if (!key) throw fail();
    return {*url, std::move(*key)};
}

Incoming voice(ChatMessage m, const json& content, Bytes audio) {
    m.kind = ChatMessage::Kind::voice;
    ChatMessage::Voice v;
    const auto* transcript = member(content, "transcript");
    if (transcript && !transcript->is_object()) transcript = nullptr;
    if (const auto* words = transcript ? member(*transcript, "words") : nullptr;
        words && words->is_array() && std::all_of(words->begin(), words->end(), [](const json& j) { return j.is_object(); })) {
        for (std::size_t i = 0; i < words->size() && i < kMaxWords; ++i) {
            const auto& word = (*words)[i];
            const auto w = text(word, "w");
            const auto s = integer(word, "s");
            const auto e = integer(word, "e");
            if (!w || !s || !e) continue;
            const auto start = std::max<std::int64_t>(*s, 0);
            v.words.push_back({InboundLimits::clip(*w, kWordChars), start, std::max(*e, start)});
        }
    }
    v.durationMs = std::clamp<std::int64_t>(integer(content, "durationMs").value_or(0), 0, kMaxVoiceMs);
    if (transcript) v.language = ReceiveChecks::token(text(*transcript, "lang"));
    const auto timing = transcript ? text(*transcript, "timing") : std::nullopt;
    v.timing = timing ? InboundLimits::clip(*timing, kTimingChars) : "exact";
    v.audio = "voice-" + m.id;
    m.voice = std::move(v);
    if (const auto todo = text(content, "todo")) m.todoItem = InboundLimits::clip(*todo, kTodoItemChars);
    return message(std::move(m), std::move(audio));
}

Incoming file(ChatMessage m, const json& content, Bytes data, const PictureSize& pictureSize) {
    m.kind = ChatMessage::Kind::file;
    ChatMessage::FileInfo f;
    f.name = SafePath::component(text(content, "name").value_or("file"), "file");
    const auto type = text(content, "type");
    f.type = type && type->size() < kMaxTypeBytes ? *type : "application/octet-stream";
    f.bytes = static_cast<std::int64_t>(data.size());
    const auto media = vettedMedia(f.type, text(content, "thumb"), integer(content, "durationMs"), pictureSize);
    f.media = media.media;
    f.thumb = media.thumb;
    f.durationMs = media.durationMs;
    const auto w = integer(content, "w");
    const auto h = integer(content, "h");
    if (w && h && sideFits(*w, kMaxPictureSide) && sideFits(*h, kMaxPictureSide)) {
        f.w = w;
        f.h = h;
    }
    f.blurred = false;
    m.file = std::move(f);
    return message(std::move(m), std::nullopt, std::move(data));
}

std::optional<std::vector<std::string>> mentions(const json* value) {
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (std::size_t i = 0; i < value->size() && i < kMaxMentionsLooked && out.size() < kMaxMentions; ++i) {
        const auto& id = (*value)[i];
        if (!id.is_string()) continue;
        const auto person = id.get<std::string>();
        if (!person.starts_with("pp_") || Graphemes::count(person) > kMaxMentionChars) continue;
        if (std::find(out.begin(), out.end(), person) == out.end()) out.push_back(person);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<TodoNoticeStatus> todoNoticeStatus(const json& value) {
    const auto id = text(value, "id");
    if (!id) return std::nullopt;
    TodoNoticeStatus status;
    status.id = *id;
    if (const auto label = text(value, "label")) status.label = Graphemes::prefix(*label, kTodoLabelChars);
    const auto* done = member(value, "done");
    status.done = done && done->is_boolean() && done->get<bool>();
    return status;
}

std::optional<std::string> stickerThumb(const std::string& text, const PictureSize& pictureSize) {
    if (text.size() > kMaxStickerThumbText) return std::nullopt;
    const auto bytes = Base64::decode(text);
    if (!bytes || bytes->size() > kMaxStickerThumbBytes) return std::nullopt;
    static constexpr std::uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47};
    if (bytes->size() < 4 || !std::equal(std::begin(kPng), std::end(kPng), bytes->begin())) return std::nullopt;
    const auto size = pictureSize ? pictureSize(*bytes) : std::nullopt;
    if (!size || !sideFits(size->first, kMaxStickerThumbSide) || !sideFits(size->second, kMaxStickerThumbSide))
        return std::nullopt;
    return text;
}

Media vettedMedia(const std::string& type, const std::optional<std::string>& claimedThumb,
                  std::optional<std::int64_t> claimedDuration, const PictureSize& pictureSize) {
    Media out;
    const bool video = type.starts_with("video/");
    if (!type.starts_with("image/") && !video) return out;
    out.media = video ? "video" : "photo";
    if (claimedThumb && claimedThumb->size() <= kMaxMediaThumbText) {
        auto bytes = Base64::decode(*claimedThumb);
        const auto size = bytes && bytes->size() <= kMaxMediaThumbBytes && pictureSize ? pictureSize(*bytes) : std::nullopt;
        if (size && sideFits(size->first, kMaxMediaThumbSide) && sideFits(size->second, kMaxMediaThumbSide))
            out.thumb = std::move(*bytes);
    }
    if (video && claimedDuration) out.durationMs = std::clamp<std::int64_t>(*claimedDuration, 0, kMaxVideoMs);
    return out;
}

std::vector<TouchMark> addingTouch(const TouchMark& mark, std::vector<TouchMark> marks, MessageDate now) {
    const auto oldest = now - MessageMillis(static_cast<double>(kTouchMemoryMs));
    std::erase_if(marks, [&](const TouchMark& m) { return m.at < oldest || m.id == mark.id; });
    marks.push_back(mark);
    std::stable_sort(marks.begin(), marks.end(), [](const TouchMark& x, const TouchMark& y) { return x.at < y.at; });
    if (marks.size() > kMaxTouchMarks) marks.erase(marks.begin(), marks.end() - static_cast<std::ptrdiff_t>(kMaxTouchMarks));
    return marks;
}
}
