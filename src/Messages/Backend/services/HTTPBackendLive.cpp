// The backend's life: the shared ready task, start and stop, the sync, the live socket with its ping,
// poll and reconnect back-off, and the dispatch of the frames the server pushes.
#include "Messages/Backend/services/HTTPBackend.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QWebSocket>

#include <algorithm>
#include <array>
#include <cmath>
#include <coroutine>
#include <set>

#include "Api/core/ApiError.h"
#include "Api/core/AppVersionGate.h"
#include "Api/services/Api.h"
#include "Api/services/UpdateRequired.h"
#include "Base/core/Decode.h"
#include "Base/core/JsonReader.h"
#include "Base/core/Trace.h"
#include "Messages/Backend/core/FramePatch.h"
#include "Messages/Backend/services/MessagesHTTP.h"
#include "Messages/Store/core/GroupTitle.h"
#include "Messages/Store/core/MessageStore.h"

// One key publishing shared by every caller of prepare() while it runs.
class HTTPBackend::ReadyFlight {
public:
    // Named before it is awaited: GCC 12 mishandles a braced temporary inside a co_await expression.
    struct Join {
        explicit Join(std::shared_ptr<ReadyFlight> f) : flight(std::move(f)) {}
        std::shared_ptr<ReadyFlight> flight;
        bool await_ready() const noexcept { return flight->done_; }
        void await_suspend(std::coroutine_handle<> waiter) { flight->waiters_.push_back(waiter); }
        void await_resume() const {
            if (flight->failure_) std::rethrow_exception(flight->failure_);
        }
    };
    bool succeeded() const { return done_ && !failure_; }
    void settle(std::exception_ptr failure) {
        failure_ = std::move(failure);
        done_ = true;
        // Waiters resume from the event loop, not inside the publishing coroutine.
        for (auto waiter : std::exchange(waiters_, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

private:
    bool done_ = false;
    std::exception_ptr failure_;
    std::vector<std::coroutine_handle<>> waiters_;
};

namespace {

// Qt tells a refused upgrade only in the error's text ("... status code: 426 ...").
std::optional<int> handshakeStatus(const QString& error) {
    static const QRegularExpression status(QStringLiteral("status code: (\\d{3})"));
    const auto match = status.match(error);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toInt();
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return e.code.empty() ? std::string(e.what()) : e.code;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// Built outside the coroutines: GCC 12 miscompiles braced aggregates and JSON assigned inside one.
std::vector<Incoming> signalBatch(MessageSignal signal, const std::string& conversation, const std::string& person) {
    std::vector<Incoming> batch;
    batch.push_back(Incoming{Incoming::Signal{std::move(signal), conversation, person}});
    return batch;
}

std::vector<Incoming> accessBatch(AccessInfo access) {
    std::vector<Incoming> batch;
    batch.push_back(Incoming{Incoming::Access{std::move(access)}});
    return batch;
}

std::vector<Incoming> invitesBatch(InvitesInfo invites) {
    std::vector<Incoming> batch;
    batch.push_back(Incoming{Incoming::Invites{std::move(invites)}});
    return batch;
}

std::vector<Incoming> requestsBatch(std::vector<Incoming> batch, std::vector<FriendRequest> list) {
    batch.push_back(Incoming{Incoming::Requests{std::move(list)}});
    return batch;
}

std::vector<Incoming> removedBatch(const std::optional<std::string>& conversation) {
    std::vector<Incoming> batch;
    if (conversation) batch.push_back(Incoming{Incoming::ContactRemoved{*conversation}});
    return batch;
}

// No selfie any more (null) reads as an empty one: every version it held goes back to none. A frame
// without a selfie object says nothing.
std::optional<nlohmann::json> selfieOf(const nlohmann::json& frame) {
    const auto selfie = FramePatch::selfie(frame);
    if (std::holds_alternative<FramePatch::SelfieNull>(selfie)) return nlohmann::json::object();
    if (const auto* object = std::get_if<nlohmann::json>(&selfie)) return *object;
    return std::nullopt;
}

// A member's sticker picture and its bare form, each under its own key and address.
struct MemberPicture {
    const char* prefix;
    const char* urlKey;
};
constexpr std::array<MemberPicture, 2> kMemberPictures = {{{"member-", "artUrl"}, {"memberbare-", "bareArtUrl"}}};

Incoming contactItem(const Contact& contact, const std::optional<QByteArray>& data, bool apply) {
    std::optional<Bytes> art;
    if (data) art = Bytes(data->begin(), data->end());
    return Incoming{Incoming::ContactItem{contact, std::move(art), apply}};
}

std::vector<FriendRequest> without(std::vector<FriendRequest> list, const std::string& id) {
    std::erase_if(list, [&](const FriendRequest& r) { return r.id == id; });
    return list;
}

nlohmann::json listOf(const nlohmann::json& one) {
    auto list = nlohmann::json::array();
    list.push_back(one);
    return list;
}

nlohmann::json ackBody(const std::vector<std::string>& ids) {
    auto body = nlohmann::json::object();
    body["ids"] = ids;
    return body;
}

nlohmann::json devicesObject(const nlohmann::json& list) {
    auto object = nlohmann::json::object();
    object["devices"] = list;
    return object;
}

std::vector<Incoming> devicesBatch(HTTPBackend::DevicesReading reading) {
    std::vector<Incoming> batch;
    batch.push_back(Incoming{Incoming::Devices{std::move(reading.waiting), std::move(reading.selfPending)}});
    return batch;
}

std::vector<nlohmann::json> memberObjects(const nlohmann::json& frame) {
    std::vector<nlohmann::json> out;
    const auto it = frame.find("members");
    if (it == frame.end() || !it->is_array()) return out;
    for (const auto& m : *it)
        if (m.is_object()) out.push_back(m);
    return out;
}

MessageSignal readSignal(bool mine, std::int64_t seq) {
    if (mine) return MessageSignals::ReadElsewhere{seq};
    return MessageSignals::ReadUpTo{seq};
}

// Frames this build knows of, handled here or left to the features that take them.
const std::set<std::string, std::less<>> kKnownFrames = {"hello",  "todos", "message", "removed", "read",   "invites",
                                                         "access", "referral", "pong", "error",   "selfie", "conversation",
                                                         "connection", "person", "broadcast", "devices"};
// Known frames whose feature (to-dos, invite codes, broadcasts) is not in this build: the trace says
// what was missed, so a change the user does not see is not lost without a word.
const std::set<std::string, std::less<>> kFramesNobodyTakes = {"todos", "referral", "broadcast"};

Clock::Duration seconds(double s) { return Clock::Duration(static_cast<std::int64_t>(s * 1000)); }

}  // namespace

HTTPBackend::~HTTPBackend() {
    for (const auto id : {reconnect_, ping_, poll_, retry_})
        if (id) clock_.cancel(id);
    if (socket_) {
        socket_->disconnect();
        socket_->abort();
        socket_->deleteLater();
    }
}

// ---- The ready task

QCoro::Task<void> HTTPBackend::prepare() {
    if (ready_ && ready_->succeeded()) co_return;
    if (ready_) {
        ReadyFlight::Join join(ready_);
        co_await join;
        co_return;
    }
    auto flight = std::make_shared<ReadyFlight>();
    ready_ = flight;
    std::exception_ptr failure;
    try {
        co_await publishKeys();
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed run is forgotten by the call that made it, so the next prepare() publishes again.
    if (failure && ready_ == flight) ready_.reset();
    flight->settle(failure);
    if (failure) std::rethrow_exception(failure);
}

// ---- Start, stop, sync

void HTTPBackend::start() {
    if (running_) return;
    running_ = true;
    startNow();
}

QCoro::Task<void> HTTPBackend::startNow() {
    const std::weak_ptr<int> alive = life_;
    std::exception_ptr failure;
    try {
        co_await prepare();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired() || !running_) co_return;
    if (failure) {
        Trace::log("messages: could not start: " + describe(failure));
        scheduleStartRetry();
        co_return;
    }
    co_await syncNow();
    if (alive.expired() || !running_) co_return;
    connect();
    startPolling();
}

void HTTPBackend::scheduleStartRetry() {
    if (retry_) clock_.cancel(retry_);
    retry_ = clock_.after(kStartRetry, [this] {
        retry_ = 0;
        if (running_) startNow();
    });
}

void HTTPBackend::stop() {
    running_ = false;
    for (auto* id : {&reconnect_, &ping_, &poll_, &retry_}) {
        if (*id) clock_.cancel(*id);
        *id = 0;
    }
    if (socket_) {
        auto* task = std::exchange(socket_, nullptr);
        task->disconnect();
        task->close();
        task->deleteLater();
    }
    frames_.clear();
    socketReady_ = false;
    serverTellsDevices_ = false;
    if (onLive_) onLive_(false);
}

QCoro::Task<void> HTTPBackend::syncNow() {
    if (!running_ || syncing_) co_return;
    syncing_ = true;
    const std::weak_ptr<int> alive = life_;
    std::exception_ptr failure;
    try {
        // A signed key due for rotation sends the ready task round again before anything else.
        if (ready_ && ready_->succeeded() && ring_ && ring_->needsRotation(clock_.now())) ready_.reset();
        co_await prepare();
        // Waiting messages are taken only while the people say messaging is open.
        const bool open = co_await refreshPeople();
        if (open && !alive.expired()) co_await takePending();
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired()) co_return;
    syncing_ = false;
    if (failure) Trace::log("messages: sync failed: " + describe(failure));
}

HTTPBackend::LiveState HTTPBackend::liveState() const {
    LiveState state;
    state.running = running_;
    state.socketOpen = socket_ != nullptr;
    state.socketReady = socketReady_;
    state.outdated = outdated_;
    state.serverTellsDevices = serverTellsDevices_;
    state.backoff = backoff_;
    state.syncing = syncing_;
    state.locked = locked_;
    return state;
}

std::optional<std::int64_t> HTTPBackend::ownReadSeq(const std::string& conversation) const {
    const auto it = ownReadSeq_.find(conversation);
    if (it == ownReadSeq_.end()) return std::nullopt;
    return it->second;
}

void HTTPBackend::noteOwnRead(const std::string& conversation, std::int64_t seq) {
    auto& held = ownReadSeq_[conversation];
    held = std::max(held, seq);
}

void HTTPBackend::deliver(std::vector<Incoming> batch) {
    if (onIncoming_ && !batch.empty()) onIncoming_(std::move(batch));
}

// ---- The live socket

void HTTPBackend::connect() {
    if (!running_ || outdated_ || socket_ || !ring_) return;
    QNetworkRequest request;
    try {
        request = http_.messageRequest(QStringLiteral("GET"), QStringLiteral("/v1/live"), std::nullopt,
                                       QByteArrayLiteral("application/json"), true);
    } catch (...) {
        return;   // the next poll tick tries again
    }
    auto made = socketFactory_ ? socketFactory_() : nullptr;
    if (!made) {
        made = std::make_unique<QWebSocket>();
        made->setSslConfiguration(ApiClient::tlsConfiguration());
    }
    auto* task = made.release();
    socket_ = task;
    socketReady_ = false;
    frames_.clear();
    QObject::connect(task, &QWebSocket::textMessageReceived, task, [this, task](const QString& text) { received(task, text); });
    QObject::connect(task, &QWebSocket::binaryMessageReceived, task,
                     [this, task](const QByteArray& data) { received(task, QString::fromUtf8(data)); });
    QObject::connect(task, &QWebSocket::disconnected, task, [this, task] { failed(task); });
    QObject::connect(task, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), task, [this, task](QAbstractSocket::SocketError) { failed(task); });
    task->open(request);
    armPing(task);
}

void HTTPBackend::armPing(QWebSocket* task) {
    if (ping_) clock_.cancel(ping_);
    ping_ = clock_.after(kPingEvery, [this, task] {
        ping_ = 0;
        if (socket_ != task) return;
        const bool sent = task->state() == QAbstractSocket::ConnectedState &&
                          task->sendTextMessage(QStringLiteral("ping")) == 4;
        if (!sent) {
            dropped(task, "ping failed");
            return;
        }
        armPing(task);
    });
}

void HTTPBackend::received(QWebSocket* task, QString text) {
    if (socket_ != task) return;
    if (text.size() > kMaxFrameBytes) {
        Trace::log("messages: a live frame of " + std::to_string(text.size()) + " characters was too large; skipped");
        return;
    }
    frames_.push_back(std::move(text));
    if (!draining_) drain(task);
}

QCoro::Task<void> HTTPBackend::drain(QWebSocket* task) {
    draining_ = true;
    const std::weak_ptr<int> alive = life_;
    while (!alive.expired() && socket_ == task && !frames_.empty()) {
        const auto text = frames_.front().toStdString();
        frames_.pop_front();
        auto frame = JsonReader::tryParse(text);
        // Anything but a JSON object is skipped; the socket stays up. (The plain keep-alive is not one.)
        if (!frame || !frame->is_object()) {
            Trace::log("messages: a live frame that is not a JSON object was skipped");
            continue;
        }
        co_await handle(std::move(*frame));
    }
    if (!alive.expired()) draining_ = false;
}

void HTTPBackend::failed(QWebSocket* task) {
    if (socket_ != task) return;
    // The relay closes with its own code, outside the enumeration Qt declares.
    if (static_cast<int>(task->closeCode()) == kCloseRemoved)
        Trace::log("devices: the socket closed with 4003: this computer was removed");
    if (handshakeStatus(task->errorString()) == kStatusUpdateRequired) {
        Trace::log("messages: the socket was refused 426 update_required; this build is below the minimum");
        outdated_ = true;
        UpdateRequired::notice(QUrl(QString::fromStdString(AppVersionGate::downloadPage(ApiClient::base().toString().toStdString()))));
    }
    const auto reason = task->errorString().isEmpty() ? std::string("closed") : task->errorString().toStdString();
    dropped(task, reason);
}

void HTTPBackend::dropped(QWebSocket* task, const std::string& reason) {
    if (socket_ != task) return;
    socket_ = nullptr;
    task->disconnect();
    task->abort();
    task->deleteLater();
    frames_.clear();
    socketReady_ = false;
    if (ping_) clock_.cancel(ping_);
    ping_ = 0;
    if (onLive_) onLive_(false);
    if (!running_ || outdated_) return;
    const double delay = backoff_;
    Trace::log("messages: socket dropped (" + reason + "); reconnecting in " +
               std::to_string(static_cast<long long>(std::floor(delay))) + " s");
    backoff_ = std::min(kMaxBackoff, delay * 2);
    reconnect_ = clock_.after(seconds(delay), [this] {
        reconnect_ = 0;
        connect();
    });
}

void HTTPBackend::startPolling() {
    if (poll_) clock_.cancel(poll_);
    poll_ = clock_.after(kPollEvery, [this] {
        poll_ = 0;
        pollTick();
        if (running_) startPolling();
    });
}

void HTTPBackend::pollTick() {
    if (!running_) return;
    if (locked_) pollAccess();
    if (!socket_) {
        // The poll covers for a socket that is down: take what waits, then try the socket again.
        [](HTTPBackend* self, std::weak_ptr<int> alive) -> QCoro::Task<void> {
            co_await self->syncNow();
            if (!alive.expired()) self->connect();
        }(this, life_);
    } else if (!serverTellsDevices_) {
        looksForNewDevices();
    }
}

QCoro::Task<bool> HTTPBackend::socketSend(std::string text) {
    if (!socketReady_ || !socket_) co_return false;
    const auto bytes = QString::fromStdString(text);
    const auto sent = socket_->sendTextMessage(bytes);
    socket_->flush();
    co_return sent == bytes.toUtf8().size();
}

QCoro::Task<void> HTTPBackend::acknowledge(std::vector<std::string> ids) {
    const std::weak_ptr<int> alive = life_;
    if (socketReady_) {
        bool all = true;
        for (const auto& frame : FramePatch::ackFrames(ids)) {
            const bool sent = co_await socketSend(frame.dump());
            if (alive.expired()) co_return;
            all = all && sent;
        }
        if (all) co_return;
    }
    try {
        co_await http_.messageJSON(QStringLiteral("POST"), QStringLiteral("/v1/messages/ack"), ackBody(ids));
    } catch (const std::exception& e) {
        // Not lost: the relay hands the envelopes over again and they are recognised as taken.
        Trace::log(std::string("messages: acknowledgement failed: ") + e.what());
    }
}

// ---- Frames

QCoro::Task<void> HTTPBackend::handle(nlohmann::json frame) {
    const auto type = Decode::lenient<std::string>(frame, "t");
    if (!type) co_return;
    const std::weak_ptr<int> alive = life_;
    if (*type == "hello") {
        backoff_ = kFirstBackoff;
        socketReady_ = true;
        if (onLive_) onLive_(true);
        co_await socketSend(R"({"t":"ping"})");
        if (alive.expired()) co_return;
        co_await syncNow();
        if (alive.expired()) co_return;
        // What failed to go out while the line was down goes now, in order.
        co_await flushOutbox();
    } else if (*type == "message") {
        const auto it = frame.find("message");
        if (it == frame.end() || !it->is_object()) co_return;
        try {
            co_await take(listOf(*it));
        } catch (const std::exception& e) {
            // Left with the relay: the next sync takes it from the pending list.
            Trace::log(std::string("messages: a live message could not be taken: ") + e.what());
        }
    } else if (*type == "removed") {
        const auto id = Decode::lenient<std::string>(frame, "id");
        if (!id) co_return;
        removeUnsent(*id, Decode::lenient<std::string>(frame, "conversationId").value_or(std::string()));
    } else if (*type == "read") {
        const auto conversation = Decode::lenient<std::string>(frame, "conversationId");
        const auto person = Decode::lenient<std::string>(frame, "personId");
        const auto seq = Decode::wholeNumber(frame, "seq");
        if (!conversation || !person || !seq) co_return;
        const auto me = myPersonId();
        const bool mine = me && *me == *person;
        if (mine) noteOwnRead(*conversation, *seq);
        deliver(signalBatch(readSignal(mine, *seq), *conversation, *person));
    } else if (*type == "access") {
        const auto it = frame.find("access");
        if (it == frame.end()) co_return;
        auto access = AccessInfo::fromServer(*it);
        if (!access) co_return;
        access->lane = Decode::lenient<std::string>(frame, "lane");
        const bool unlocked = access->unlocked;
        deliver(accessBatch(*access));
        if (unlocked) co_await refreshQuietly();
    } else if (*type == "invites") {
        const auto it = frame.find("invites");
        if (it == frame.end()) co_return;
        auto invites = InvitesInfo::fromServer(*it);
        if (!invites) co_return;
        deliver(invitesBatch(*invites));
    } else if (*type == "pong") {
        if (FramePatch::isPong(frame)) serverTellsDevices_ = true;
    } else if (*type == "selfie") {
        const auto person = Decode::lenient<std::string>(frame, "personId");
        auto selfie = selfieOf(frame);
        if (!person || !selfie) {
            co_await refreshQuietly();
            co_return;
        }
        co_await patchSelfie(*person, std::move(*selfie));
    } else if (*type == "conversation") {
        const auto plan = FramePatch::conversation(frame, [this](const std::string& id) -> std::optional<Contact> {
            const auto* held = store_.contact(id);
            return held ? std::optional<Contact>(*held) : std::nullopt;
        });
        // A change the frame cannot carry by itself needs the people lists read again.
        if (plan.patch) co_await patchMembers(*plan.patch, std::move(frame));
        else co_await refreshQuietly();
    } else if (*type == "connection") {
        co_await patchConnection(std::move(frame));
    } else if (*type == "devices") {
        const auto person = Decode::lenient<std::string>(frame, "personId");
        if (!person) co_return;
        const auto me = myPersonId();
        if (me && *me == *person) {
            // While this computer waits itself, the refresh reads its own entry again.
            const auto list = FramePatch::ownDevices(frame, myDeviceId());
            const bool waitingHere = selfPending_ && selfPending_();
            if (list && !waitingHere) {
                auto reading = co_await readDevices(devicesObject(*list));
                if (alive.expired()) co_return;
                deliver(devicesBatch(std::move(reading)));
            } else {
                co_await refreshQuietly();
                if (alive.expired()) co_return;
            }
        }
        co_await checkDevices(*person);
    } else if (*type == "person") {
        co_await refreshQuietly();
    } else if (*type == "error") {
        Trace::log("messages: the socket refused a frame: " + Decode::lenient<std::string>(frame, "code").value_or("?"));
    } else if (kFramesNobodyTakes.contains(*type)) {
        Trace::log("messages: a live \"" + *type + "\" frame was skipped: nothing here takes it yet");
    } else if (!kKnownFrames.contains(*type)) {
        Trace::log("messages: a live frame of unknown kind was skipped");
    }
}

// ---- People frames

QCoro::Task<void> HTTPBackend::patchConnection(nlohmann::json frame) {
    const auto plan = FramePatch::connection(frame, store_.contacts());
    if (plan.kind == FramePatch::ConnectionPlan::Kind::ended) {
        auto batch = removedBatch(plan.conversation);
        const auto waiting = requests_ ? requests_() : std::vector<FriendRequest>();
        const bool held = std::any_of(waiting.begin(), waiting.end(), [&](const FriendRequest& r) { return r.id == plan.id; });
        if (held) batch = requestsBatch(std::move(batch), without(waiting, plan.id));
        deliver(std::move(batch));
    } else if (plan.kind == FramePatch::ConnectionPlan::Kind::request) {
        const std::weak_ptr<int> alive = life_;
        const auto connection = frame.at("connection");
        const auto made = co_await friendRequest(connection);
        if (alive.expired() || !made || !onIncoming_) co_return;
        // The list is read after the picture came: the service may have changed it meanwhile.
        const auto waiting = requests_ ? requests_() : std::vector<FriendRequest>();
        deliver(requestsBatch(std::vector<Incoming>(), FramePatch::requests(waiting, *made)));
    } else {
        // Any other change of a connection needs the people lists read again.
        co_await refreshQuietly();
    }
}

QCoro::Task<void> HTTPBackend::pollAccess() {
    // Ticks that come while a slow answer is on its way add nothing to it.
    if (askingAccess_) co_return;
    askingAccess_ = true;
    const std::weak_ptr<int> alive = life_;
    co_await refreshAccess();
    if (!alive.expired()) askingAccess_ = false;
}

QCoro::Task<void> HTTPBackend::refreshQuietly() {
    try {
        co_await refreshPeople();
    } catch (const std::exception&) {
        // The next frame, poll tick or sync reads the people again.
    }
}

QCoro::Task<std::optional<FriendRequest>> HTTPBackend::friendRequest(nlohmann::json connection) {
    auto draft = FramePatch::friendRequest(connection);
    if (!draft) co_return std::nullopt;
    auto filled = co_await setRequestSelfie(std::move(draft->request), std::move(draft->selfie));
    co_return filled;
}

QCoro::Task<FriendRequest> HTTPBackend::setRequestSelfie(FriendRequest request, std::optional<nlohmann::json> selfie) {
    const auto version = selfie ? Decode::wholeNumber(*selfie, "version") : std::nullopt;
    if (!version) co_return request;
    request.selfieVersion = *version;
    request.labelled = Decode::lenient<bool>(*selfie, "labelled");
    const auto artKey = FramePatch::requestArtKey(request.personId, *version);
    if (const auto cached = requestArt_.find(artKey); cached != requestArt_.end()) {
        request.art = cached->second;
        co_return request;
    }
    const auto path = Decode::lenient<std::string>(*selfie, "artUrl");
    if (Decode::lenient<std::string>(*selfie, "kind") == "placeholder" || !path) co_return request;
    const std::weak_ptr<int> alive = life_;
    const auto data = co_await picture(*path);
    if (alive.expired() || !data) co_return request;
    Bytes art(data->begin(), data->end());
    requestArt_[artKey] = art;
    request.art = std::move(art);
    co_return request;
}

QCoro::Task<std::optional<QByteArray>> HTTPBackend::picture(std::string path) {
    const auto url = ApiClient::base().resolved(QUrl(QString::fromStdString(path)));
    if (!url.isValid()) co_return std::nullopt;
    try {
        auto data = co_await api_.download(url, kMaxPictureBytes);
        co_return data;
    } catch (const std::exception&) {
        // A picture that does not come leaves its owner without one; it is still shown.
    }
    co_return std::nullopt;
}

QCoro::Task<void> HTTPBackend::fetchMemberArt(std::string person, std::optional<nlohmann::json> selfie) {
    const auto version = selfie ? Decode::wholeNumber(*selfie, "version") : std::nullopt;
    if (!version || Decode::lenient<std::string>(*selfie, "kind") == "placeholder") co_return;
    const std::weak_ptr<int> alive = life_;
    for (const auto& kind : kMemberPictures) {
        const auto path = Decode::lenient<std::string>(*selfie, kind.urlKey);
        const auto artId = std::string(kind.prefix) + person + "-" + std::to_string(*version);
        if (!path || store_.artData(artId)) continue;
        const auto data = co_await picture(*path);
        if (alive.expired()) co_return;
        if (data) store_.putArt(artId, std::string_view(data->constData(), static_cast<std::size_t>(data->size())));
    }
}

QCoro::Task<void> HTTPBackend::patchSelfie(std::string person, nlohmann::json selfie) {
    const std::weak_ptr<int> alive = life_;
    const auto me = myPersonId().value_or("");
    std::vector<Incoming> batch;

    // The friend contact: the sticker that stands for the person.
    const auto* held = store_.contactOfPerson(person);
    if (held && !held->invited) {
        const auto stored = *held;
        const auto patch = FramePatch::friendSelfie(stored, selfie, [this](const std::string& artId) {
            return store_.artData(artId).has_value();
        });
        std::optional<QByteArray> data;
        if (patch.fetch) {
            data = co_await picture(*patch.fetch);
            if (alive.expired()) co_return;
        }
        if (patch.contact != stored || data) batch.push_back(contactItem(patch.contact, data, false));
    }

    // Groups whose sticker is drawn from their members' faces.
    const auto contacts = store_.contacts();
    for (const auto& contact : contacts) {
        const auto group = FramePatch::group(contact, person, selfie);
        if (!group) continue;
        const bool member = std::any_of(group->members.begin(), group->members.end(),
                                        [&](const Contact::Member& m) { return m.personId == person; });
        if (person != me && member) {
            co_await fetchMemberArt(person, selfie);
            if (alive.expired()) co_return;
        }
        if (*group != contact) batch.push_back(contactItem(*group, std::nullopt, true));
    }

    // A request from the person still waiting.
    const auto waiting = requests_ ? requests_() : std::vector<FriendRequest>();
    const auto asking = std::find_if(waiting.begin(), waiting.end(), [&](const FriendRequest& r) { return r.personId == person; });
    if (asking != waiting.end()) {
        auto bare = *asking;
        bare.selfieVersion = 0;
        bare.art.reset();
        bare.labelled.reset();
        const auto filled = co_await setRequestSelfie(std::move(bare), selfie);
        if (alive.expired()) co_return;
        if (filled != *asking) batch = requestsBatch(std::move(batch), FramePatch::requests(waiting, filled));
    }
    deliver(std::move(batch));
}

QCoro::Task<void> HTTPBackend::patchMembers(std::string conversation, nlohmann::json frame) {
    const std::weak_ptr<int> alive = life_;
    const auto me = myPersonId().value_or("");
    std::vector<GroupChain::Change> changes;
    std::optional<std::int64_t> chainEpoch;   // none: the chain could not be read
    try {
        auto chain = co_await groupChanges(conversation, 0);
        changes = std::move(chain.changes);
        chainEpoch = chain.epoch;
    } catch (const std::exception&) {
        // Rebuilt from the frame alone: members without join times, no change lines.
    }
    if (alive.expired()) co_return;
    // Looked up after the chain came: the group may have gone or been left meanwhile.
    const auto* held = store_.contact(conversation);
    if (!held || held->kind != Contact::Kind::group || held->invited) co_return;
    const auto base = *held;
    auto object = FramePatch::membersConversation(conversation, frame);
    const auto lastJoin = FramePatch::lastJoin(changes);
    auto built = co_await groupContact(base, object, changes, me);
    if (alive.expired()) co_return;
    std::vector<Incoming> batch;
    batch.push_back(contactItem(built, std::nullopt, true));
    // Lines only for what the group has not told yet; the notice epoch decides, not the frame's epoch.
    std::vector<GroupChain::Change> unseen;
    for (const auto& change : changes)
        if (change.epoch > base.noticeEpoch) unseen.push_back(change);
    if (chainEpoch && !unseen.empty())
        for (auto& notice : groupNotices(base, unseen, *chainEpoch, memberObjects(frame)))
            batch.push_back(std::move(notice));
    resendGroupInfo(object, lastJoin, me);
    deliver(std::move(batch));
}

QCoro::Task<Contact> HTTPBackend::groupContact(Contact base, nlohmann::json conversation,
                                               std::vector<GroupChain::Change> changes, std::string me) {
    const auto named = invitedGroupNames_.find(base.id);
    const auto invitedName = named == invitedGroupNames_.end() ? std::nullopt : std::optional<std::string>(named->second);
    auto contact = FramePatch::groupContact(std::move(base), conversation, changes, me, invitedName);
    const std::weak_ptr<int> alive = life_;
    const auto members = conversation.find("members");
    if (members == conversation.end() || !members->is_array() ||
        !std::all_of(members->begin(), members->end(), [](const nlohmann::json& e) { return e.is_object(); }))
        co_return contact;
    for (const auto& entry : *members) {
        const auto person = entry.is_object() ? Decode::lenient<std::string>(entry, "personId") : std::nullopt;
        if (!person || *person == me || Decode::lenient<std::string>(entry, "status") != "active") continue;
        const auto selfie = entry.find("selfie");
        auto object = selfie != entry.end() && selfie->is_object() ? std::optional<nlohmann::json>(*selfie) : std::nullopt;
        co_await fetchMemberArt(*person, std::move(object));
        if (alive.expired()) co_return contact;
    }
    co_return contact;
}

void HTTPBackend::resendGroupInfo(const nlohmann::json& conversation, std::optional<std::int64_t> lastJoin,
                                  const std::string& me) {
    const auto id = Decode::lenient<std::string>(conversation, "id");
    const auto* held = id ? store_.contact(*id) : nullptr;
    if (!held || !FramePatch::resendsGroupInfo(*held, conversation, lastJoin, me)) return;
    const auto key = std::make_pair(*id, Decode::wholeNumber(conversation, "epoch").value_or(0));
    if (!groupInfoSending_.insert(key).second) return;
    const auto name = GroupTitle::sealed(*held).value_or("");
    [](HTTPBackend* self, std::weak_ptr<int> alive, std::pair<std::string, std::int64_t> sending, std::string title,
       std::optional<GroupSettings> style) -> QCoro::Task<void> {
        try {
            co_await self->sendGroupInfo(sending.first, std::move(title), std::move(style));
        } catch (const std::exception&) {
            // Dropped: the next members change tries again.
        }
        if (!alive.expired()) self->groupInfoSending_.erase(sending);
    }(this, life_, key, name, held->groupStyle);
}
