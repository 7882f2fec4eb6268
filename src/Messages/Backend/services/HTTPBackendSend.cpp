// Sending messages: the sealed content of each kind, the post, and the outbox that keeps a message
// until the relay has it.
#include "Messages/Backend/services/HTTPBackend.h"

#include "Api/core/ApiError.h"
#include "Base/core/Trace.h"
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
nlohmann::json plainFields(const OutgoingMessage& message) {
    auto fields = nlohmann::json::object();
    if (message.kind == ChatMessage::Kind::text && message.edit) fields["editOf"] = message.edit->serverId;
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
    case ChatMessage::Kind::voice: throw MessagesError::unavailable("no audio");
    case ChatMessage::Kind::file: throw MessagesError::unavailable("no file");
    case ChatMessage::Kind::system: break;
    }
    return content;
}

QCoro::Task<void> HTTPBackend::send(OutgoingMessage message) {
    co_await prepare();
    if (message.kind == ChatMessage::Kind::system) co_return;
    const bool touch = message.kind == ChatMessage::Kind::touch;
    const bool edit = message.kind == ChatMessage::Kind::text && message.edit.has_value();
    const bool record = !touch && !edit;
    const bool carriesReply = message.kind == ChatMessage::Kind::text && !edit;
    // The answered message is read now; the quote goes along in a group only for the same epoch.
    const auto reply = replyOf(store_, message);
    const auto* contact = store_.contact(message.conversation);
    const bool group = contact && contact->kind == Contact::Kind::group;
    const auto base = messageContent(message, std::nullopt);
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
        posted = co_await postEnvelope(build, messageClass(message), message.conversation, message.id, plainFields(message));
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
