#pragma once
// The signed requests of the messaging features. They reach the same server as every other call, but
// their signature also covers the host they were made for and a one-time nonce (MessageSignature), and
// their refusals go to the trace log as "messages: " lines rather than to the system log. The live
// socket of the messaging backend opens with a request built here as well.
#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Api/services/Api.h"

class Clock;

class MessagesHTTP {
public:
    using Headers = QList<ApiClient::Header>;
    // Told of a "device_removed" refusal with its status and raw body (the devices centre of the
    // shared client listens here).
    using DeviceRemovedHandler = std::function<void(int status, const QByteArray& body)>;
    // Told of every refusal after the staging notice (the age step listens here for "age_required").
    using RefusalHandler = std::function<void(const ApiError& error)>;

    static constexpr int kStatusNotFound = 404;
    static constexpr int kStatusTooManyRequests = 429;

    // The messaging requests of ApiClient::shared().
    static MessagesHTTP& shared();
    // `client` gives the base, the identity, registration and the transport; `clock` stamps signatures
    // and dates the end of a rate limit.
    explicit MessagesHTTP(ApiClient& client, Clock& clock = ApiClient::systemClock());

    // A signed request for base + path; with `socket`, its address takes the scheme wss (for an https
    // base) or ws, and the signature stays that of the http(s) address. Throws ApiError::badResponse for
    // a path that does not stay on the base's server or a device without an id, and the identity's
    // error when the key cannot be had. A key not yet loaded is read here, on the calling thread: the
    // main thread awaits identity().loadKey() first.
    QNetworkRequest messageRequest(const QString& method, const QString& path, const std::optional<QByteArray>& body,
                                   const QByteArray& contentType, bool socket, const Headers& headers = {});
    // Sends one signed request and answers the bytes of a 2xx answer, whatever they are. Any other
    // answer is thrown as an ApiError, after its trace line and its notices.
    QCoro::Task<QByteArray> messageSend(QString method, QString path, std::optional<QByteArray> body,
                                        QByteArray contentType, Headers headers = {}, ApiClient::Progress progress = {});
    // A JSON object in, a JSON object out. Registers first when the device has no id, and once more
    // (with one resend) when the server answers "unknown_device". An empty answer reads as an empty
    // object; a body that cannot be written as JSON, or an answer that is not a JSON object, is a bad
    // response.
    QCoro::Task<nlohmann::json> messageJSON(QString method, QString path, std::optional<nlohmann::json> body = std::nullopt,
                                            Headers headers = {});

    // A GET of a named sealed state that the server does not have yet: thrown, but not worth a log line.
    static bool isEmptySealedState(std::string_view method, std::string_view path, std::optional<int> status);
    // 16 random bytes as 32 lower-case hexadecimal digits, fresh for every request built.
    static std::string nonce();

    void setDeviceRemovedHandler(DeviceRemovedHandler handler) { deviceRemoved_ = std::move(handler); }
    static void setRefusalHandler(RefusalHandler handler);

private:
    ApiError refusal(const QString& method, const QString& path, const ApiClient::Answer& answer) const;

    ApiClient& client_;
    Clock& clock_;
    DeviceRemovedHandler deviceRemoved_;
};
