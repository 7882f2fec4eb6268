#include "Messages/Backend/services/MessagesHTTP.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>

#include <sodium.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <mutex>

#include "Base/core/Base64.h"
#include "Base/core/JsonReader.h"
#include "Api/core/DeviceSignature.h"
#include "Base/core/Hex.h"
#include "Messages/Backend/core/MessageSignature.h"
#include "Api/services/ServerOrigin.h"
#include "Api/services/SiteLink.h"
#include "Api/services/StagingAccess.h"
#include "Api/services/TesterHeader.h"
#include "Base/core/Trace.h"
#include "platform/Clock.h"

namespace {
constexpr std::string_view kSealedStatePrefix = "/v1/me/sealed-state/";
constexpr std::string_view kSealedStateRecipients = "/v1/me/sealed-state/recipients";
constexpr std::string_view kJsonType = "application/json";
constexpr std::int64_t kLatestIsoMs = 253'402'300'799'999;   // 9999-12-31T23:59:59.999Z

QByteArray bytes(std::string_view text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }
std::string_view view(const QByteArray& data) { return {data.constData(), static_cast<std::size_t>(data.size())}; }

QByteArray acceptLanguage() {
    const QString language = SiteLink::appLanguage();
    if (language.toLower().startsWith(QLatin1String("en"))) return "en";
    return (language + QStringLiteral(", en;q=0.5")).toUtf8();
}

std::mutex& handlerMutex() {
    static std::mutex mutex;
    return mutex;
}
MessagesHTTP::RefusalHandler& refusalHandler() {
    static MessagesHTTP::RefusalHandler handler;
    return handler;
}

// Seconds as Retry-After may give them: digits with an optional sign, fraction and exponent. Names
// such as "inf" and HTTP dates are not a number of seconds.
std::optional<double> retrySeconds(std::string_view raw) {
    while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) raw.remove_prefix(1);
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) raw.remove_suffix(1);
    bool negative = false;
    if (!raw.empty() && (raw.front() == '+' || raw.front() == '-')) {
        negative = raw.front() == '-';
        raw.remove_prefix(1);
    }
    std::size_t i = 0, digits = 0;
    while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') ++i, ++digits;
    if (i < raw.size() && raw[i] == '.')
        for (++i; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i) ++digits;
    if (digits == 0) return std::nullopt;
    if (i < raw.size() && (raw[i] == 'e' || raw[i] == 'E')) {
        ++i;
        if (i < raw.size() && (raw[i] == '+' || raw[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') ++i, ++exponent;
        if (exponent == 0) return std::nullopt;
    }
    if (i != raw.size()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), value);
    // Out of range still counts as a number; the caller decides what a time that far away means.
    if (end != raw.data() + raw.size() || (error != std::errc() && error != std::errc::result_out_of_range))
        return std::nullopt;
    if (error == std::errc::result_out_of_range) value = HUGE_VAL;
    return negative ? -value : value;
}

// The end of a rate limit, to the millisecond, in ISO 8601 UTC. A wait that is not finite or lands
// outside what the format can write has no usable end.
std::optional<std::string> untilAfter(const Clock& clock, double seconds) {
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    const double endMs = std::round(static_cast<double>(nowMs) + seconds * 1000.0);
    if (!std::isfinite(endMs) || endMs < 0 || endMs > static_cast<double>(kLatestIsoMs)) return std::nullopt;
    const auto end = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(endMs), QTimeZone::utc());
    return end.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")).toStdString();
}
}  // namespace

MessagesHTTP& MessagesHTTP::shared() {
    // Never destroyed, like the client it wraps.
    static auto* messages = new MessagesHTTP(ApiClient::shared());
    return *messages;
}

MessagesHTTP::MessagesHTTP(ApiClient& client, Clock& clock) : client_(client), clock_(clock) {}

void MessagesHTTP::setRefusalHandler(RefusalHandler handler) {
    std::lock_guard lock(handlerMutex());
    refusalHandler() = std::move(handler);
}

std::string MessagesHTTP::nonce() {
    if (sodium_init() < 0) throw ApiError::badResponse("the secure random generator is not available");
    std::array<std::uint8_t, MessageSignature::kNonceBytes> raw{};
    randombytes_buf(raw.data(), raw.size());
    return Hex::encode(raw);
}

bool MessagesHTTP::isEmptySealedState(std::string_view method, std::string_view path, std::optional<int> status) {
    return method == "GET" && status == kStatusNotFound && path.starts_with(kSealedStatePrefix) &&
           path != kSealedStateRecipients;
}

QNetworkRequest MessagesHTTP::messageRequest(const QString& method, const QString& path,
                                             const std::optional<QByteArray>& body, const QByteArray& contentType,
                                             bool socket, const Headers& headers) {
    const QUrl base = ApiClient::base();
    const QUrl url(base.toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
    // The signature binds the host, but the headers would still reach whoever "@elsewhere" or
    // "//elsewhere" named: a path stays on the base's server, as for every other call.
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//")) || !url.isValid() ||
        url.host().isEmpty() || !ServerOrigin::isSameOrigin(url, base) || !url.userInfo().isEmpty())
        throw ApiError::badResponse("bad path " + ApiClient::logPath(path).toStdString());

    QUrl target = url;
    if (socket) {
        QUrl upgraded = url;
        upgraded.setScheme(url.scheme().toLower() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
        if (upgraded.isValid()) target = upgraded;
    }

    QNetworkRequest request(target);
    request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(ApiClient::kRequestTimeout).count()));
    const QByteArray verb = method.toUtf8();
    request.setAttribute(QNetworkRequest::CustomVerbAttribute, verb);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Accept-Language", acceptLanguage());
    if (const auto tester = TesterHeader::header(target, ServerOrigin::buildOrigin(), TesterHeader::token()))
        request.setRawHeader(tester->first, tester->second);
    ApiClient::addAppHeader(request);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    if (body) request.setRawHeader("Content-Type", contentType);

    const auto deviceId = client_.identity().deviceId();
    if (!deviceId) throw ApiError::badResponse("no device id");
    const auto timestamp = std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
    const auto requestNonce = nonce();

    std::optional<std::string> query;
    if (url.hasQuery()) query = url.query(QUrl::FullyEncoded).toStdString();
    const auto hostLine = MessageSignature::hostLine(url.host(QUrl::FullyEncoded).toStdString(),
                                                     url.port() == -1 ? std::nullopt : std::optional(url.port()));
    const auto signedPath = DeviceSignature::signedPath(
        DeviceSignature::decodedPath(url.path(QUrl::FullyEncoded).toStdString()), query);
    const auto text = MessageSignature::signingText(verb.toStdString(), hostLine, signedPath, timestamp, requestNonce,
                                                    body ? view(*body) : std::string_view());
    const auto signature = client_.identity().key().sign(text);

    request.setRawHeader(bytes(DeviceSignature::kDeviceIdHeader), QByteArray::fromStdString(*deviceId));
    request.setRawHeader(bytes(DeviceSignature::kTimestampHeader), QByteArray::number(static_cast<qint64>(timestamp)));
    request.setRawHeader(bytes(MessageSignature::kHostSignedHeader), bytes(MessageSignature::kHostSignedValue));
    request.setRawHeader(bytes(MessageSignature::kNonceHeader), QByteArray::fromStdString(requestNonce));
    request.setRawHeader(bytes(DeviceSignature::kSignatureHeader), QByteArray::fromStdString(Base64::encode(signature)));
    request.setRawHeader(bytes(DeviceSignature::kFeaturesHeader), bytes(DeviceSignature::kFeatures));
    return request;
}

QCoro::Task<QByteArray> MessagesHTTP::messageSend(QString method, QString path, std::optional<QByteArray> body,
                                                  QByteArray contentType, Headers headers, ApiClient::Progress progress) {
    // Loaded off the main thread here, so the request below finds the key already in memory.
    co_await client_.identity().loadKey();
    auto request = messageRequest(method, path, body, contentType, false, headers);
    const auto answer = co_await client_.transport(std::move(request), body, std::move(progress));
    if (answer.status >= 200 && answer.status <= 299) co_return answer.body;
    throw refusal(method, path, answer);
}

ApiError MessagesHTTP::refusal(const QString& method, const QString& path, const ApiClient::Answer& answer) const {
    auto error = ApiError::from(view(answer.body), answer.status);
    const auto logged = method.toStdString() + " " + ApiClient::logPath(path).toStdString();

    const auto retryAfter = answer.header("Retry-After");
    if (answer.status == kStatusTooManyRequests && !retryAfter.isNull()) {
        Trace::log("messages: " + logged + " rate limited, retry after " + retryAfter.toStdString() + " s");
        ApiError limited(kStatusTooManyRequests, "rate_limited", error.message);
        if (const auto seconds = retrySeconds(view(retryAfter))) limited.until = untilAfter(clock_, *seconds);
        error = std::move(limited);
    }
    if (error.code == "device_removed" && deviceRemoved_) deviceRemoved_(answer.status, answer.body);
    if (!isEmptySealedState(method.toStdString(), path.toStdString(), answer.status))
        Trace::log("messages: " + logged + " failed: " + std::to_string(answer.status) + " " + error.code);

    StagingAccess::notice(error, clock_);
    RefusalHandler handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = refusalHandler();
    }
    if (handler) handler(error);
    return error;
}

QCoro::Task<nlohmann::json> MessagesHTTP::messageJSON(QString method, QString path, std::optional<nlohmann::json> body,
                                                      Headers headers) {
    std::optional<QByteArray> data;
    if (body) {
        // Sending the request without its body would ask the server for something else than the
        // caller meant; a body that cannot be written fails the call instead.
        if (!body->is_object())
            throw ApiError::badResponse("the body of " + method.toStdString() + " " +
                                        ApiClient::logPath(path).toStdString() + " is not a JSON object");
        try {
            data = QByteArray::fromStdString(body->dump());
        } catch (const nlohmann::json::exception& error) {
            throw ApiError::badResponse("the body of " + method.toStdString() + " " +
                                        ApiClient::logPath(path).toStdString() + " cannot be written as JSON: " +
                                        error.what());
        }
    }

    auto& identity = client_.identity();
    co_await identity.loadKey();
    if (!identity.deviceId()) co_await client_.registerDevice();
    const auto usedId = identity.deviceId();

    QByteArray answer;
    bool unknownDevice = false;
    try {
        answer = co_await messageSend(method, path, data, bytes(kJsonType), headers);
    } catch (const ApiError& error) {
        if (error.code != "unknown_device") throw;
        unknownDevice = true;
    }
    if (unknownDevice) {
        // Another call may have registered anew meanwhile; then its id is the one to use.
        if (identity.deviceId() == usedId) identity.forgetDeviceId();
        if (!identity.deviceId()) co_await client_.registerDevice();
        answer = co_await messageSend(method, path, data, bytes(kJsonType), headers);
    }

    if (answer.isEmpty()) co_return nlohmann::json::object();
    auto json = JsonReader::tryParse(std::string_view(answer.begin(), answer.end())).value_or(nullptr);
    if (!json.is_object())
        throw ApiError::badResponse("the answer of " + method.toStdString() + " " +
                                    ApiClient::logPath(path).toStdString() + " is not a JSON object");
    co_return json;
}
