#include "Api/services/Api.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>
#include <QTemporaryFile>
#include <QCoro/QCoroNetworkReply>

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <coroutine>
#include <exception>
#include <limits>
#include <mutex>
#include <vector>

#include "Api/services/AppBuildHeader.h"
#include "Base/core/Base64.h"
#include "Api/services/CancellationError.h"
#include "Api/core/DeviceResponse.h"
#include "Api/core/DeviceSignature.h"
#include "Api/core/ServerHosts.h"
#include "Api/services/SiteLink.h"
#include "Api/services/StagingAccess.h"
#include "Api/services/ServerOrigin.h"
#include "Api/services/SharedFlight.h"
#include "Api/services/StagingRedirectGuard.h"
#include "Api/services/TesterHeader.h"
#include "Base/core/SystemLog.h"
#include "Api/services/UpdateRequired.h"
#include "Api/core/UploadProgress.h"
#include "platform/AppFolders.h"
#include "platform/MainBundle.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/XdgAppFolders.h"

namespace {
using namespace std::chrono_literals;

constexpr int kStatusConflict = 409;
constexpr int kStatusUpgradeRequired = 426;
constexpr qsizetype kTokenLength = 16;
constexpr std::size_t kMaxDeviceIdLength = 200;

// Path words after which the next segment is a secret of its own, whatever its length: share, gift,
// friend and claim tokens, invitations and links.
constexpr std::array<std::string_view, 11> kTokenWords = {"shares",        "gifts",  "friend-links",  "links",
                                                          "broadcast-links", "group-invites", "invites",
                                                          "applications",  "claims", "claim", "tokens"};

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
QByteArray bytes(std::string_view text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

QString defaultBase() { return qs(ServerHosts::productBase); }

bool isHttp(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// A device id travels in a header: anything that could break one is not an id.
bool isDeviceIdShaped(const std::string& id) {
    if (id.empty() || id.size() > kMaxDeviceIdLength) return false;
    return std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

QByteArray acceptLanguage() {
    const QString language = SiteLink::appLanguage();
    if (language.toLower().startsWith(QLatin1String("en"))) return "en";
    return (language + QStringLiteral(", en;q=0.5")).toUtf8();
}

// ---- The local server's authority, read once per installed main bundle

QList<QSslCertificate> loadServerCA(const BundleInfo& bundle) {
    const auto path = bundle.string(InfoKey::serverCA);
    if (!path) return {};
    auto certificates = QSslCertificate::fromPath(qs(*path), QSsl::Pem);
    if (certificates.isEmpty())
        SystemLog::write("Quillory: the server CA " + *path + " could not be read; trusting the system's authorities only");
    return certificates;
}

QList<QSslCertificate> serverCA() {
    static MainBundle::Derived<QList<QSslCertificate>> made(&loadServerCA);
    return made.get();
}

QSslConfiguration trustConfiguration() {
    auto tls = QSslConfiguration::defaultConfiguration();
    // The local server's authority is trusted only because the build names it, and only in addition.
    if (const auto ca = serverCA(); !ca.isEmpty()) tls.addCaCertificates(ca);
    return tls;
}

void setTesterHeader(QNetworkRequest& request) {
    if (auto header = TesterHeader::header(request.url(), ServerOrigin::buildOrigin(), TesterHeader::token()))
        request.setRawHeader(header->first, header->second);
}

// Never shows the address itself: Qt's descriptions sometimes carry the whole URL, tokens and all.
QString describeFailure(const QNetworkReply& reply, const QUrl& url) {
    QString text = reply.errorString();
    for (const auto format : {QUrl::FullyEncoded, QUrl::PrettyDecoded})
        text.replace(url.toString(format), QStringLiteral("the address"));
    return text;
}

QNetworkAccessManager* downloadSession() {
    // Never destroyed: taken down after the application object, it would reach for a TLS backend that
    // is already gone.
    static auto* session = [] {
        auto* made = new QNetworkAccessManager;
        made->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return made;
    }();
    return session;
}

std::string typeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Queued, so that the awaiting coroutine never resumes inside the caller. Qt cannot abort a reply that
// has already reported an error (an HTTP refusal still arriving) without reporting a second one, so
// such a reply runs out instead; its bytes are no longer kept.
void abortLater(QNetworkReply* reply) {
    QMetaObject::invokeMethod(
        reply, [reply] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (!reply->isFinished() && reply->error() == QNetworkReply::NoError && status < 400) reply->abort();
        },
        Qt::QueuedConnection);
}

// Times a request out after a minute without traffic, and a download after an hour in all, on the
// injected clock.
class Watchdog {
public:
    Watchdog(Clock& clock, Clock::Duration idle, std::optional<Clock::Duration> overall, QNetworkReply* reply)
        : clock_(clock), idle_(idle), reply_(reply), started_(clock.monotonic()), last_(started_) {
        if (overall) deadline_ = started_ + *overall;
        arm(idle_);
    }
    ~Watchdog() { clock_.cancel(timer_); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void touch() { last_ = clock_.monotonic(); }
    bool expired() const { return expired_; }

private:
    void arm(Clock::Duration delay) { timer_ = clock_.after(delay, [this] { check(); }); }

    void check() {
        const auto now = clock_.monotonic();
        auto left = std::chrono::duration_cast<Clock::Duration>(last_ + idle_ - now);
        if (deadline_) left = std::min(left, std::chrono::duration_cast<Clock::Duration>(*deadline_ - now));
        if (left > Clock::Duration::zero()) return arm(left);
        expired_ = true;
        if (reply_) abortLater(reply_);
    }

    Clock& clock_;
    Clock::Duration idle_;
    QPointer<QNetworkReply> reply_;
    std::chrono::steady_clock::time_point started_, last_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    Clock::TimerId timer_ = 0;
    bool expired_ = false;
};

struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};
}  // namespace

// ---- Private types

struct ApiClient::Exchange {
    std::optional<int> status;   // none when no HTTP answer came
    QByteArray body;             // empty when streamed to a file
    QList<Header> headers;
    QUrl redirect;               // the resolved Location of a redirect answer
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString failure;             // the description of a failure, address removed
    bool timedOut = false;
};

struct ApiClient::Streaming {
    QIODevice* file = nullptr;
    qint64 maxBytes = 0;
    qint64 written = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

// One registration that every caller in the meantime waits for.
class ApiClient::RegistrationFlight : public SharedFlight<QString> {};

// ---- Answer

QByteArray ApiClient::Answer::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

// ---- Construction

ApiClient& ApiClient::shared() {
    // Never destroyed: its session must not outlive the application object at exit.
    static auto* client = new ApiClient(DeviceIdentity::keychain());
    return *client;
}

QSslConfiguration ApiClient::tlsConfiguration() { return trustConfiguration(); }

Clock& ApiClient::systemClock() { return SystemClock::shared(); }

ApiClient::ApiClient(DeviceIdentity identity, Clock& clock, std::shared_ptr<const AppFolders> folders)
    : identity_(std::move(identity)), clock_(clock),
      folders_(folders ? std::move(folders) : std::make_shared<XdgAppFolders>()),
      session_(std::make_unique<QNetworkAccessManager>()) {
    session_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ApiClient::~ApiClient() = default;

// ---- Addresses and headers

QUrl ApiClient::base() {
    const auto configured = MainBundle::info().string(InfoKey::apiBase);
    if (!configured) return QUrl(defaultBase());
    QString text = qs(*configured);
    if (text.endsWith(QLatin1Char('/'))) text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) return url;
    SystemLog::write("Quillory: the API base " + *configured + " is not a URL; using " +
                     std::string(ServerHosts::productBase));
    return QUrl(defaultBase());
}

QString ApiClient::escape(const QString& text) {
    // A whole segment of dots would be read as a step up or sideways in the path.
    if (text == QLatin1String(".")) return QStringLiteral("%2E");
    if (text == QLatin1String("..")) return QStringLiteral("%2E%2E");
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!$&'()*+,=:@"));
}

QString ApiClient::logPath(const QString& path) {
    const auto mark = path.indexOf(QLatin1Char('?'));
    QStringList segments = (mark < 0 ? path : path.left(mark)).split(QLatin1Char('/'), Qt::KeepEmptyParts);
    bool afterTokenWord = false;
    for (auto& segment : segments) {
        const bool hide = (afterTokenWord && !segment.isEmpty()) || segment.size() >= kTokenLength;
        afterTokenWord = std::find(kTokenWords.begin(), kTokenWords.end(), segment.toStdString()) != kTokenWords.end();
        if (hide) segment = QStringLiteral("<token>");
    }
    QString out = segments.join(QLatin1Char('/'));
    if (mark < 0) return out;

    QStringList items;
    for (const auto& item : path.mid(mark + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        if (item.startsWith(QLatin1String("at="))) {
            items << item;
            continue;
        }
        QString name = item.left(item.indexOf(QLatin1Char('=')));
        if (!item.contains(QLatin1Char('='))) name = item;
        if (name.size() >= kTokenLength) name = QStringLiteral("<token>");
        items << name + QStringLiteral("=…");
    }
    return out + QLatin1Char('?') + items.join(QLatin1Char('&'));
}

void ApiClient::addAppHeader(QNetworkRequest& request) {
    const auto value = AppBuildHeader::running();
    if (!value || !AppBuildHeader::isOwnServer(request.url(), base())) return;
    request.setRawHeader(bytes(AppBuildHeader::kHeader), bytes(*value));
}

QByteArray ApiClient::methodOf(const QNetworkRequest& request) {
    const auto verb = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    return verb.isEmpty() ? QByteArray("GET") : verb;
}

QNetworkRequest ApiClient::apiRequest(const QUrl& url) const {
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Accept-Language", acceptLanguage());
    setTesterHeader(request);
    return request;
}

// ---- Signing

QCoro::Task<void> ApiClient::signAsThisDevice(QNetworkRequest& request, const QByteArray& method,
                                              const std::optional<QByteArray>& body) {
    if (!identity_.deviceId()) throw ApiError::badResponse("no device id");
    // The key comes before the id is read again and the time stamped: a first load may wait on the
    // keychain for a while, and when the key cannot be had, nothing is sent.
    const auto key = co_await identity_.loadKey();
    const auto id = identity_.deviceId();
    if (!id) throw ApiError::badResponse("no device id");
    const auto timestamp =
        std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
    sign(request, method, body, *id, *key, timestamp);
}

void ApiClient::sign(QNetworkRequest& request, const QByteArray& method, const std::optional<QByteArray>& body,
                     const std::string& deviceId, const Ed25519::PrivateKey& key, std::int64_t timestamp) {
    const QUrl url = request.url();
    std::optional<std::string> query;
    if (url.hasQuery()) query = url.query(QUrl::FullyEncoded).toStdString();
    const auto path = DeviceSignature::signedPath(
        DeviceSignature::decodedPath(url.path(QUrl::FullyEncoded).toStdString()), query);
    const std::string_view bodyBytes =
        body ? std::string_view(body->constData(), static_cast<std::size_t>(body->size())) : std::string_view();
    const auto text = DeviceSignature::signingText(method.toStdString(), path, timestamp, bodyBytes);
    request.setRawHeader(bytes(DeviceSignature::kDeviceIdHeader), QByteArray::fromStdString(deviceId));
    request.setRawHeader(bytes(DeviceSignature::kTimestampHeader), QByteArray::number(static_cast<qint64>(timestamp)));
    request.setRawHeader(bytes(DeviceSignature::kSignatureHeader), QByteArray::fromStdString(Base64::encode(key.sign(text))));
    request.setRawHeader(bytes(DeviceSignature::kFeaturesHeader), bytes(DeviceSignature::kFeatures));
}

// ---- One HTTP exchange

QCoro::Task<ApiClient::Exchange> ApiClient::exchange(QNetworkAccessManager* network, QNetworkRequest request,
                                                     QByteArray method, std::optional<QByteArray> body,
                                                     std::shared_ptr<UploadProgress> progress, Streaming* streaming) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setSslConfiguration(trustConfiguration());

    std::unique_ptr<QNetworkReply, LaterDeleter> reply(body ? network->sendCustomRequest(request, method, *body)
                                                            : network->sendCustomRequest(request, method));
    QNetworkReply* raw = reply.get();
    inFlight_.emplace_back(raw);
    Watchdog watchdog(clock_, kRequestTimeout,
                      streaming ? std::optional<Clock::Duration>(kDownloadTimeout) : std::nullopt, raw);
    QObject context;   // the connections below end with this exchange
    QObject::connect(raw, &QNetworkReply::uploadProgress, &context, [&watchdog, progress](qint64 sent, qint64 total) {
        watchdog.touch();
        if (progress) progress->sent(sent, total);
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, &context, [&watchdog](qint64, qint64) { watchdog.touch(); });

    // Streamed answers go to the file as they come; the cap is checked against what the server
    // announces and against every byte that arrives, so an oversize answer is never held whole.
    const auto stop = [raw, stopping = std::make_shared<bool>(false)] {
        if (!std::exchange(*stopping, true)) abortLater(raw);
    };
    const auto drain = [raw, streaming, stop] {
        if (streaming->tooLarge || streaming->writeFailed) return;
        const QByteArray chunk = raw->readAll();
        streaming->written += chunk.size();
        if (streaming->written > streaming->maxBytes) {
            streaming->tooLarge = true;
            return stop();
        }
        if (streaming->file->write(chunk) != chunk.size()) {
            streaming->writeFailed = true;
            stop();
        }
    };
    if (streaming) {
        QObject::connect(raw, &QNetworkReply::metaDataChanged, &context, [raw, streaming, stop] {
            const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const auto declared = raw->header(QNetworkRequest::ContentLengthHeader);
            if (!isRedirect(status) && declared.isValid() && declared.toLongLong() > streaming->maxBytes) {
                streaming->tooLarge = true;
                stop();
            }
        });
        QObject::connect(raw, &QNetworkReply::readyRead, &context, drain);
    }

    co_await raw;
    std::erase_if(inFlight_, [raw](const QPointer<QNetworkReply>& r) { return !r || r == raw; });

    Exchange out;
    out.timedOut = watchdog.expired();
    if (streaming) drain();
    const auto status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt numbers connection and proxy failures below 200; above are HTTP answers it counts as errors.
    const bool broken = out.timedOut || (raw->error() > QNetworkReply::NoError && raw->error() < 200);
    if (status.isValid() && !broken) {
        out.status = status.toInt();
        if (!streaming) out.body = raw->readAll();
        for (const auto& pair : raw->rawHeaderPairs()) out.headers.append(pair);
        if (isRedirect(*out.status)) {
            const auto location = raw->header(QNetworkRequest::LocationHeader).toUrl();
            if (location.isValid()) out.redirect = raw->url().resolved(location);
        }
    } else {
        out.error = out.timedOut ? QNetworkReply::TimeoutError : raw->error();
        out.failure = out.timedOut ? QStringLiteral("The request timed out.") : describeFailure(*raw, raw->url());
    }
    co_return out;
}

void ApiClient::cancelAll() {
    for (const auto& reply : inFlight_)
        if (reply) abortLater(reply);
}

// ---- Transport

QCoro::Task<ApiClient::Answer> ApiClient::transport(QNetworkRequest request, std::optional<QByteArray> body,
                                                    Progress progress) {
    addAppHeader(request);
    auto reporter = progress ? std::make_shared<UploadProgress>(std::move(progress)) : nullptr;
    QByteArray method = methodOf(request);
    const auto logFailure = [&request, &method](const QString& why) {
        SystemLog::write("Quillory: " + method.toStdString() + " " +
                         logPath(request.url().path(QUrl::FullyDecoded)).toStdString() +
                         " did not reach the server: " + why.toStdString());
    };

    for (int hop = 0;; ++hop) {
        auto outcome = co_await exchange(session_.get(), request, method, body, reporter, nullptr);
        if (!outcome.status) {
            if (outcome.error == QNetworkReply::OperationCanceledError) throw CancellationError();
            logFailure(outcome.failure);
            throw ApiError::network();
        }
        if (outcome.redirect.isValid()) {
            if (hop >= kMaxRedirects) {
                logFailure(QStringLiteral("too many redirects"));
                throw ApiError::network();
            }
            const bool downgrade = request.url().scheme().toLower() == QLatin1String("https") &&
                                   outcome.redirect.scheme().toLower() != QLatin1String("https");
            if (!isHttp(outcome.redirect) || downgrade) {
                logFailure(QStringLiteral("a redirect to an address it may not follow"));
                throw ApiError::network();
            }
            // As browsers do: 303 always, and 301/302 after a POST, fetch the new address without a body.
            const int status = *outcome.status;
            if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
                method = "GET";
                body.reset();
            }
            request = StagingRedirectGuard::follow(request, outcome.redirect);
            request.setAttribute(QNetworkRequest::CustomVerbAttribute, method);
            if (!body) request.setRawHeader("Content-Type", QByteArray());
            continue;
        }
        const int status = *outcome.status;
        if ((status == kStatusUpgradeRequired || status == kStatusConflict) &&
            AppBuildHeader::isOwnServer(request.url(), base()))
            UpdateRequired::notice(UpdateRequired::storeUrl(status, outcome.body, base()));
        co_return Answer{std::move(outcome.body), status, std::move(outcome.headers)};
    }
}

// ---- Requests

QCoro::Task<QByteArray> ApiClient::send(QString method, QString path, std::optional<QByteArray> body, bool isSigned) {
    const QUrl base = ApiClient::base();
    const QUrl url(base.toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
    // A path must stay on the base's server: "@elsewhere" or "//elsewhere" would otherwise move it.
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//")) || !url.isValid() ||
        !ServerOrigin::isSameOrigin(url, base) || !url.userInfo().isEmpty())
        throw ApiError::badResponse("bad path " + logPath(path).toStdString());

    const QByteArray verb = method.toUtf8();
    auto request = apiRequest(url);
    request.setAttribute(QNetworkRequest::CustomVerbAttribute, verb);
    if (body) request.setRawHeader("Content-Type", "application/json");
    if (isSigned) co_await signAsThisDevice(request, verb, body);

    auto answer = co_await transport(request, body);
    if (answer.status >= 200 && answer.status <= 299) co_return answer.body;

    auto error = ApiError::from(std::string_view(answer.body.constData(), static_cast<std::size_t>(answer.body.size())),
                                answer.status);
    SystemLog::write("Quillory: " + method.toStdString() + " " + logPath(path).toStdString() + " failed: " +
                     std::to_string(answer.status) + " " + error.code + ": " + error.message);
    StagingAccess::notice(error, clock_);
    throw error;
}

QCoro::Task<QByteArray> ApiClient::signedRequest(QString method, QString path, std::optional<QByteArray> body) {
    co_await identity_.loadKey();
    if (!identity_.deviceId()) co_await registerDevice();
    const auto usedId = identity_.deviceId();
    try {
        co_return co_await send(method, path, body, true);
    } catch (const ApiError& error) {
        if (error.code != "unknown_device") throw;
    }
    SystemLog::write("Quillory: the server does not know this device; registering again");
    // Another call may have registered anew meanwhile; then its id is the one to use.
    if (identity_.deviceId() == usedId) identity_.forgetDeviceId();
    if (!identity_.deviceId()) co_await registerDevice();
    co_return co_await send(method, path, body, true);
}

QCoro::Task<QString> ApiClient::registerDevice() {
    if (registering_) {
        RegistrationFlight::Join join{registering_};
        co_return co_await join;
    }
    auto flight = std::make_shared<RegistrationFlight>();
    registering_ = flight;
    std::optional<QString> id;
    std::exception_ptr failure;
    try {
        id = co_await registerNow();
    } catch (...) {
        failure = std::current_exception();
    }
    if (registering_ == flight) registering_.reset();
    if (failure) {
        flight->fail(failure);
        std::rethrow_exception(failure);
    }
    flight->succeed(*id);
    co_return *id;
}

QCoro::Task<QString> ApiClient::registerNow() {
    const auto publicKey = (co_await identity_.loadKey())->publicKey();
    const nlohmann::json body = {{"publicKey", Base64::encode(publicKey)}};
    const auto answer = co_await send(QStringLiteral("POST"), QStringLiteral("/v1/devices"),
                                      QByteArray::fromStdString(body.dump()), false);
    const auto response = decode<DeviceResponse>(answer);
    if (!isDeviceIdShaped(response.deviceId))
        throw ApiError::badResponse("the registration answered a device id that cannot travel in a header");
    identity_.setDeviceId(response.deviceId);
    SystemLog::write("Quillory: device registered as " + response.deviceId);
    co_return QString::fromStdString(response.deviceId);
}

QCoro::Task<void> ApiClient::deleteDevice() {
    co_await identity_.loadKey();
    if (!identity_.deviceId()) co_await registerDevice();
    bool deleted = false, unknown = false;
    try {
        if (leaving_)
            deleted = co_await leaving_([this](std::optional<QByteArray> body) { return deleteStep(std::move(body)); });
        else
            deleted = co_await deleteStep(std::nullopt);
    } catch (const ApiError& error) {
        if (error.code != "unknown_device") throw;
        unknown = true;
    }
    if (unknown) {
        SystemLog::write("Quillory: the server did not know this device; nothing of it is left there");
        co_return;
    }
    if (!deleted) throw ApiError::badResponse("DELETE /v1/device answered deleted: false");
}

QCoro::Task<bool> ApiClient::deleteStep(std::optional<QByteArray> body) {
    const auto answer = co_await send(QStringLiteral("DELETE"), QStringLiteral("/v1/device"), std::move(body), true);
    co_return decode<DeletedResponse>(answer).deleted;
}

// ---- Copy events

QCoro::Task<void> ApiClient::sendCopyEvents(std::vector<CopyEvent> events) {
    const auto body = nlohmann::json{{"events", events}}.dump();
    co_await signedRequest(QStringLiteral("POST"), QStringLiteral("/v1/copies/events"),
                           QByteArray::fromStdString(body));
}

// ---- Downloads

QCoro::Task<QByteArray> ApiClient::download(QUrl url, qint64 maxBytes) {
    if (!isHttp(url)) throw ApiError::badResponse("a download address that is not http or https");
    QNetworkRequest request(url);
    request.setRawHeader("Accept-Language", acceptLanguage());
    setTesterHeader(request);
    addAppHeader(request);

    QTemporaryFile file;
    try {
        file.setFileTemplate(QString::fromStdString((folders_->privateTemp() / "download-XXXXXX").string()));
    } catch (const std::exception& error) {
        SystemLog::write(std::string("Quillory: no private folder for a download: ") + error.what());
        throw ApiError::network();
    }
    if (!file.open()) {
        SystemLog::write("Quillory: a download could not be written: " + file.errorString().toStdString());
        throw ApiError::network();
    }
    const auto refuseOversize = [maxBytes] {
        SystemLog::write("Quillory: a download was larger than " + std::to_string(maxBytes) + " bytes and was refused");
        return ApiError::tooLarge();
    };

    for (int hop = 0;; ++hop) {
        file.resize(0);
        file.seek(0);
        Streaming streaming{&file, maxBytes};
        auto outcome = co_await exchange(downloadSession(), request, "GET", std::nullopt, nullptr, &streaming);
        if (streaming.tooLarge) throw refuseOversize();
        if (!outcome.status) {
            if (outcome.error == QNetworkReply::OperationCanceledError && !streaming.writeFailed)
                throw CancellationError();
            throw ApiError::network();
        }
        if (outcome.redirect.isValid()) {
            const bool downgrade = request.url().scheme().toLower() == QLatin1String("https") &&
                                   outcome.redirect.scheme().toLower() != QLatin1String("https");
            if (hop >= kMaxRedirects || downgrade) throw ApiError::network();
            if (!isHttp(outcome.redirect)) throw ApiError::badResponse("a download redirected to an address that is not http or https");
            request = StagingRedirectGuard::follow(request, outcome.redirect);
            continue;
        }
        if (!file.flush()) throw ApiError::network();
        if (file.size() > maxBytes) throw refuseOversize();
        file.seek(0);
        const QByteArray bytes = file.readAll();
        const int status = *outcome.status;
        if (status >= 200 && status <= 299) co_return bytes;
        auto error = ApiError::from(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), status);
        StagingAccess::notice(error, clock_);
        throw error;
    }
}

// ---- Decoding

void ApiClient::decodeFailed(const std::type_info& type, const std::string& why) {
    const auto name = typeName(type);
    SystemLog::write("Quillory: unexpected answer from the server (" + name + "): " + why);
    throw ApiError::badResponse("unexpected answer for " + name);
}
