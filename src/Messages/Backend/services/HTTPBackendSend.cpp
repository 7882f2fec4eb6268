// Sending messages: the sealed content of each kind, the post, and the outbox that keeps a message
// until the relay has it.
#include "Messages/Backend/services/HTTPBackend.h"

#include <QCryptographicHash>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cctype>

#include "Api/core/ApiError.h"
#include "Api/services/Api.h"
#include "Base/core/Base64.h"
#include "Messages/Backend/services/MessagesHTTP.h"
#include "Messages/E2E/core/MessageCrypto.h"
#include "Messages/E2E/core/RandomSource.h"
#include "Base/core/Trace.h"
#include "Messages/Backend/core/FramePatch.h"
#include "Messages/Backend/core/GroupInfoWire.h"
#include "Messages/Store/core/MessageStore.h"
#include "Messages/Store/core/MessagesError.h"
#include "Messages/Store/core/ReplyEdit.h"

namespace {
constexpr const char* kNoDevice = "They haven\u2019t opened Quillory on a device that can read messages yet.";

bool isConnectionFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return e.code == ApiError::network().code;
    } catch (...) {
        return false;
    }
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// The plain fields the relay may read next to the sealed content.
nlohmann::json plainFields(const OutgoingMessage& message, const nlohmann::json& content) {
    auto fields = nlohmann::json::object();
    if (message.kind == ChatMessage::Kind::text && message.edit) fields["editOf"] = message.edit->serverId;
    const bool blob = message.kind == ChatMessage::Kind::file || message.kind == ChatMessage::Kind::voice;
    if (blob && content.contains("blobId")) fields["blobId"] = content["blobId"];
    if (message.kind == ChatMessage::Kind::voice && content.contains("durationMs")) fields["durationMs"] = content["durationMs"];
    return fields;
}

using Reply = std::optional<std::pair<ReplyQuote, std::optional<std::int64_t>>>;

// The answered message's quote and epoch, read before anything suspends; an empty quote when the
// answered message is not kept here.
Reply replyOf(const MessageStore& store, const OutgoingMessage& message) {
    if (!message.replyTo) return std::nullopt;
    if (const auto* answered = store.message(*message.replyTo))
        return std::make_pair(ReplyQuotes::make(*answered), answered->epoch);
    return std::make_pair(ReplyQuote(), std::optional<std::int64_t>());
}

nlohmann::json contentWithReply(nlohmann::json content, const nlohmann::json& reply) {
    content["replyTo"] = reply;
    return content;
}
}  // namespace

std::string HTTPBackend::messageClass(const OutgoingMessage& message) {
    switch (message.kind) {
    case ChatMessage::Kind::text: return message.edit ? "edit" : "message";
    case ChatMessage::Kind::touch: return "touch";
    case ChatMessage::Kind::voice: return "voice";
    case ChatMessage::Kind::file: return "file";
    case ChatMessage::Kind::sticker:
    case ChatMessage::Kind::system: return "message";
    }
    return "message";
}

nlohmann::json HTTPBackend::messageContent(const OutgoingMessage& message, const std::optional<nlohmann::json>& replyTo) {
    auto content = nlohmann::json::object();
    content["v"] = 1;
    switch (message.kind) {
    case ChatMessage::Kind::text:
        if (message.edit) {
            content["t"] = "edit";
            content["edit"] = message.edit->ref;
            content["text"] = message.text.value_or(std::string());
            return content;
        }
        content["t"] = "text";
        content["body"] = message.text.value_or(std::string());
        if (message.mentions && !message.mentions->empty()) content["mentions"] = *message.mentions;
        content["replyTo"] = replyTo.value_or(nlohmann::json());
        return content;
    case ChatMessage::Kind::touch:
        content["t"] = "touch";
        content["taps"] = message.taps.value_or(std::vector<std::int64_t>{});
        return content;
    case ChatMessage::Kind::sticker:
        if (!message.sticker) throw MessagesError::unavailable("no sticker");
        if (message.sticker->ref == "selfie") {
            content["t"] = "selfie";
            return content;
        }
        content["t"] = "sticker";
        content["share"] = message.sticker->ref;
        content["title"] = message.sticker->title.value_or(std::string());
        if (message.stickerKind) content["kind"] = *message.stickerKind;
        if (message.stickerThumb) content["thumb"] = *message.stickerThumb;
        if (message.stickerPrivate) content["private"] = true;
        return content;
    case ChatMessage::Kind::voice:
        if (!message.voice) throw MessagesError::unavailable("no audio");
        content["t"] = "voice";
        return content;
    case ChatMessage::Kind::file:
        if (!message.file) throw MessagesError::unavailable("no file");
        content["t"] = "file";
        return content;
    case ChatMessage::Kind::system: break;
    }
    return content;
}

nlohmann::json HTTPBackend::fileContent(const OutgoingMessage& message, const std::string& blobId, ByteView key,
                                        const std::string& blobHash) {
    const auto& file = *message.file;
    auto content = nlohmann::json::object();
    content["v"] = 1;
    content["t"] = "file";
    content["blobId"] = blobId;
    content["blobKey"] = Base64::encode(key);
    content["name"] = file.name;
    content["type"] = file.type;
    content["bytes"] = file.data.size();
    if (file.media) {
        content["media"] = *file.media;
        if (file.thumb) content["thumb"] = Base64::encode(*file.thumb);
        if (file.durationMs) content["durationMs"] = *file.durationMs;
        if (file.w && file.h) {
            content["w"] = *file.w;
            content["h"] = *file.h;
        }
    }
    content["blobHash"] = blobHash;
    return content;
}

nlohmann::json HTTPBackend::voiceContent(const OutgoingMessage& message, const std::string& blobId, ByteView key,
                                         const std::string& blobHash) {
    const auto& voice = *message.voice;
    auto content = nlohmann::json::object();
    content["v"] = 1;
    content["t"] = "voice";
    content["blobId"] = blobId;
    content["blobKey"] = Base64::encode(key);
    content["durationMs"] = voice.durationMs;
    if (message.todoItem) content["todo"] = *message.todoItem;
    if (!voice.words.empty()) {
        auto words = nlohmann::json::array();
        for (const auto& w : voice.words) words.push_back({{"w", w.w}, {"s", w.s}, {"e", w.e}});
        content["transcript"] = {{"lang", voice.language ? nlohmann::json(*voice.language) : nlohmann::json()},
                                 {"timing", "exact"},
                                 {"words", std::move(words)}};
    }
    content["blobHash"] = blobHash;
    return content;
}

std::string HTTPBackend::blobSealingId(std::string_view ref) {
    std::string id = "bl_";
    for (const char c : ref)
        if (c != '-') id.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return id;
}

namespace {
struct SealedBlob {
    QByteArray bytes;
    std::string hash;
};
SealedBlob sealBlobFor(ByteView plaintext, ByteView key, const std::string& sealingId) {
    const auto sealed = E2E::sealBlob(plaintext, key, sealingId);
    SealedBlob out;
    out.bytes = QByteArray(reinterpret_cast<const char*>(sealed.data()), static_cast<qsizetype>(sealed.size()));
    const auto digest = QCryptographicHash::hash(out.bytes, QCryptographicHash::Sha256);
    out.hash = Base64::encode(ByteView(reinterpret_cast<const std::uint8_t*>(digest.data()), static_cast<std::size_t>(digest.size())));
    return out;
}

std::optional<std::string> blobIdOf(const QByteArray& answer) {
    const auto json = nlohmann::json::parse(answer.toStdString(), nullptr, false);
    if (!json.is_object() || !json.contains("blob") || !json["blob"].is_object()) return std::nullopt;
    const auto& blob = json["blob"];
    if (!blob.contains("id") || !blob["id"].is_string()) return std::nullopt;
    return blob["id"].get<std::string>();
}
}  // namespace

QCoro::Task<HTTPBackend::UploadedBlob> HTTPBackend::uploadBlob(Bytes plaintext, Bytes key, std::string ref,
                                                               std::string conversation, std::string kind) {
    const auto sealed = sealBlobFor(plaintext, key, blobSealingId(ref));
    const auto path = QStringLiteral("/v1/conversations/%1/blobs?class=%2")
                          .arg(ApiClient::escape(QString::fromStdString(conversation)), QString::fromStdString(kind));
    // The messaging requests register first and once more after "unknown_device" on their own.
    if (!myDeviceId()) co_await api_.registerDevice();
    QByteArray answer;
    bool forgotten = false;
    try {
        answer = co_await http_.messageSend(QStringLiteral("POST"), path, sealed.bytes, QByteArrayLiteral("application/octet-stream"));
    } catch (const ApiError& e) {
        if (e.code != "unknown_device") throw;
        forgotten = true;
    }
    if (forgotten) {
        co_await api_.registerDevice();
        answer = co_await http_.messageSend(QStringLiteral("POST"), path, sealed.bytes, QByteArrayLiteral("application/octet-stream"));
    }
    const auto id = blobIdOf(answer);
    if (!id) throw ApiError::badResponse("the blob upload answered without an id");
    UploadedBlob out;
    out.id = *id;
    out.hash = sealed.hash;
    co_return out;
}

QCoro::Task<QByteArray> HTTPBackend::downloadBlob(std::string url, std::int64_t maxBytes) {
    const QUrl base = ApiClient::base();
    const QUrl address = base.resolved(QUrl(QString::fromStdString(url)));
    if (!address.isValid() || address.isRelative()) throw E2E::Failure::malformed("a blob address");
    const auto basePath = base.path(QUrl::FullyEncoded);
    const bool relay = address.scheme() == base.scheme() && address.host() == base.host() &&
                       address.port(-1) == base.port(-1) && address.userInfo().isEmpty() &&
                       address.path(QUrl::FullyEncoded).startsWith(basePath.endsWith('/') ? basePath.chopped(1) : basePath);
    if (!relay) {
        auto elsewhere = co_await api_.download(address, maxBytes);
        co_return elsewhere;
    }
    // The relay hands a blob only to a member's signed request; the signature never leaves its server.
    auto path = address.path(QUrl::FullyEncoded).mid(basePath.endsWith('/') ? basePath.size() - 1 : basePath.size());
    if (address.hasQuery()) path += QStringLiteral("?") + address.query(QUrl::FullyEncoded);
    auto sealed = co_await http_.messageSend(QStringLiteral("GET"), path, std::nullopt, QByteArray());
    if (sealed.size() > maxBytes) throw ApiError::tooLarge();
    co_return sealed;
}

QCoro::Task<void> HTTPBackend::send(OutgoingMessage message) {
    co_await prepare();
    if (message.kind == ChatMessage::Kind::system) co_return;
    const bool touch = message.kind == ChatMessage::Kind::touch;
    const bool edit = message.kind == ChatMessage::Kind::text && message.edit.has_value();
    const bool record = !touch && !edit;
    const bool carriesReply = (message.kind == ChatMessage::Kind::text && !edit) || message.kind == ChatMessage::Kind::file ||
                              message.kind == ChatMessage::Kind::voice;
    // The answered message is read now; the quote goes along in a group only for the same epoch.
    const auto reply = replyOf(store_, message);
    const auto* contact = store_.contact(message.conversation);
    const bool group = contact && contact->kind == Contact::Kind::group;
    auto base = messageContent(message, std::nullopt);
    if (message.kind == ChatMessage::Kind::file) {
        // The blob goes first, under a key of its own; nothing is posted when it fails.
        const auto key = E2E::random(32);
        const auto blob = co_await uploadBlob(message.file->data, key, message.id, message.conversation, "file");
        base = fileContent(message, blob.id, key, blob.hash);
    }
    if (message.kind == ChatMessage::Kind::voice) {
        const auto key = E2E::random(32);
        const auto blob = co_await uploadBlob(message.voice->audio, key, message.id, message.conversation, "voice");
        base = voiceContent(message, blob.id, key, blob.hash);
    }
    const auto ref = message.replyTo.value_or(std::string());
    ContentBuilder build = [base, reply, group, carriesReply, ref](std::int64_t epoch) {
        if (!carriesReply) return base;
        if (!reply) return contentWithReply(base, nlohmann::json());
        const bool quote = !group || (reply->second && *reply->second == epoch);
        return contentWithReply(base, ReplyQuotes::replyTo(reply->first, ref, quote));
    };
    std::optional<Posted> posted;
    std::exception_ptr failure;
    try {
        posted = co_await postEnvelope(build, messageClass(message), message.conversation, message.id,
                                    plainFields(message, base));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (record) noteHeld(failure, message.id);
        std::rethrow_exception(failure);
    }
    if (!posted) {
        if (touch || edit) co_return;
        throw MessagesError::refused(kNoDevice);
    }
    if (!record) co_return;
    const auto* answer = posted->json.is_object() && posted->json.contains("message") ? &posted->json["message"] : nullptr;
    if (!answer || !answer->is_object()) co_return;
    std::optional<std::string> serverId;
    if (answer->contains("id") && (*answer)["id"].is_string()) serverId = (*answer)["id"].get<std::string>();
    std::optional<std::int64_t> seq;
    if (answer->contains("seq") && (*answer)["seq"].is_number_integer()) seq = (*answer)["seq"].get<std::int64_t>();
    const auto epoch = posted->epoch;
    const auto ts = posted->ts;
    const auto fk = posted->fk;
    const auto commitment = posted->commitment;
    const auto id = message.id;
    store_.edit([&](MessageState& state) {
        for (auto& m : state.messages)
            if (m.id == id) {
                m.serverId = serverId;
                m.seq = seq;
                m.epoch = epoch;
                m.ts = ts;
                m.fk = fk;
                m.commitment = commitment;
                break;
            }
    });
}

namespace {
nlohmann::json readBody(std::int64_t seq) {
    auto body = nlohmann::json::object();
    body["seq"] = seq;
    return body;
}
}  // namespace

namespace {
std::string lowerUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString(); }

HTTPBackend::ContentBuilder groupInfoContent(std::string name, std::optional<GroupSettings> style) {
    return [name = std::move(name), style = std::move(style)](std::int64_t epoch) {
        return GroupInfoWire::content(name, epoch, style);
    };
}
}  // namespace

QCoro::Task<void> HTTPBackend::sendGroupInfo(std::string conversation, std::string name, std::optional<GroupSettings> style) {
    // The members may have changed: the poster asks the relay for the group's devices again.
    recipientCache_.erase(conversation);
    const std::weak_ptr<int> alive = life_;
    const auto posted = co_await postEnvelope(groupInfoContent(std::move(name), std::move(style)), "control", conversation,
                                              lowerUuid(), nlohmann::json::object());
    if (alive.expired() || !posted) co_return;
    const auto epoch = posted->epoch;
    if (!store_.contact(conversation)) co_return;
    store_.edit([&](MessageState& s) {
        for (auto& c : s.contacts)
            if (c.id == conversation) c.groupInfoEpoch = std::max(c.groupInfoEpoch.value_or(0), epoch);
    });
}

QCoro::Task<void> HTTPBackend::sendSignal(MessageSignal signal, std::string conversation) {
    co_await prepare();
    const auto& messages = store_.state().messages;
    if (std::holds_alternative<MessageSignals::Read>(signal)) {
        const auto seq = MessageSignals::readSeq(std::get<MessageSignals::Read>(signal), messages);
        if (!seq) co_return;
        const bool overTheSocket = co_await socketSend(FramePatch::readFrame(conversation, *seq).dump());
        if (overTheSocket) co_return;
        co_await http_.messageJSON(QStringLiteral("POST"),
                                   QStringLiteral("/v1/conversations/%1/read").arg(ApiClient::escape(QString::fromStdString(conversation))),
                                   readBody(*seq));
        co_return;
    }
    if (const auto* unsend = std::get_if<MessageSignals::Unsend>(&signal)) {
        const auto target = MessageSignals::target(unsend->message, messages);
        if (!target) co_return;
        const auto path = QStringLiteral("/v1/messages/") + ApiClient::escape(QString::fromStdString(*target));
        co_await http_.messageSend(QStringLiteral("DELETE"), path, std::nullopt, QByteArrayLiteral("application/json"));
        co_return;
    }
    const std::string* message = nullptr;
    if (const auto* reaction = std::get_if<MessageSignals::Reaction>(&signal)) message = &reaction->message;
    if (const auto* kept = std::get_if<MessageSignals::Kept>(&signal)) message = &kept->message;
    if (!message) co_return;   // read up to, read elsewhere: nothing goes out
    const auto target = MessageSignals::target(*message, messages);
    if (!target) co_return;
    const auto content = MessageSignals::sealedContent(signal, *target);
    if (!content) co_return;
    const ContentBuilder build = [content](std::int64_t) { return *content; };
    co_await postEnvelope(build, "reaction", conversation, lowerUuid());
}

void HTTPBackend::removeUnsent(const std::string& serverId, const std::string& conversation) {
    const auto& messages = store_.state().messages;
    const auto it = std::find_if(messages.begin(), messages.end(),
                                 [&](const ChatMessage& m) { return m.serverId && *m.serverId == serverId; });
    if (it == messages.end()) {
        Trace::log("messages: " + serverId + " was taken back, and this computer never had it");
        return;
    }
    const bool mayGo = (conversation.empty() || conversation == it->conversation) && !it->mine && !it->kept && !it->readAt;
    if (!mayGo) {
        Trace::log("messages: " + serverId + " was taken back after it was read or kept here; it stays");
        return;
    }
    Trace::log("messages: " + serverId + " was taken back");
    std::vector<Incoming> batch;
    batch.push_back(Incoming{Incoming::Signal{MessageSignals::Unsend{it->id}, it->conversation, std::string()}});
    deliver(std::move(batch));
}

QCoro::Task<void> HTTPBackend::sendRead(std::string conversation, std::int64_t seq) {
    noteOwnRead(conversation, seq);
    // Awaited into a name first: GCC 12 leaks this frame when a co_await in an if's condition is
    // followed by a co_return.
    const bool overTheSocket = co_await socketSend(FramePatch::readFrame(conversation, seq).dump());
    if (!overTheSocket)
        co_await http_.messageJSON(QStringLiteral("POST"),
                                   QStringLiteral("/v1/conversations/%1/read").arg(ApiClient::escape(QString::fromStdString(conversation))),
                                   readBody(seq));
}

void HTTPBackend::enqueue(OutgoingMessage message) {
    outbox_.push_back(std::move(message));
    flushOutbox();
}

std::vector<std::string> HTTPBackend::outbox() const {
    std::vector<std::string> out;
    for (const auto& m : outbox_) out.push_back(m.id);
    return out;
}

QCoro::Task<void> HTTPBackend::flushOutbox() {
    if (flushing_) co_return;
    flushing_ = true;
    const std::weak_ptr<int> alive = life_;
    while (!outbox_.empty()) {
        const auto next = outbox_.front();
        std::exception_ptr failure;
        try {
            co_await send(next);
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.expired()) co_return;
        if (failure && isConnectionFailure(failure)) {
            // Kept, in order: the next hello sends it again.
            Trace::log("messages: " + next.id + " waits in the outbox: " + describe(failure));
            break;
        }
        if (!outbox_.empty() && outbox_.front().id == next.id) outbox_.pop_front();
        if (failure && onSendFailed_) onSendFailed_(next.id, describe(failure));
    }
    flushing_ = false;
}
