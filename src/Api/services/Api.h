#pragma once
// The application's one client of the product's server: JSON over HTTPS under /v1/. Endpoint calls
// build a path (segments through escape()) and a compact JSON body and go through signedRequest() or
// send(); a 2xx answer's bytes come back, anything else arrives as an ApiError through co_await. Only a
// cancelled request ends differently, with CancellationError.
#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Api/core/ApiError.h"
#include "Api/core/CopyEvent.h"
#include "Base/core/Decode.h"
#include "Base/core/JsonReader.h"
#include "Api/services/DeviceIdentity.h"

class AppFolders;
class BundleInfo;
class Clock;
class QNetworkAccessManager;
class QNetworkReply;
class UploadProgress;
class UserDefaults;

class ApiClient {
public:
    using Progress = std::function<void(double fraction)>;   // called on the main thread
    using Header = std::pair<QByteArray, QByteArray>;

    // What came back from one request: the bytes and the HTTP status, whatever it was.
    struct Answer {
        QByteArray body;
        int status = 0;
        QList<Header> headers;
        QByteArray header(const QByteArray& name) const;   // case-insensitive; empty when absent
    };

    static constexpr qint64 kUsualDownloadCap = 33'554'432;   // 32 MiB
    static constexpr std::chrono::seconds kRequestTimeout{60};
    static constexpr std::chrono::seconds kDownloadTimeout{3600};
    static constexpr int kMaxRedirects = 16;

    // The application's client over the keychain identity, made on first use.
    static ApiClient& shared();
    // The clock stamps signatures and times requests out; downloads go through `folders`' private
    // temporary folder (the desktop's folders when none are given).
    explicit ApiClient(DeviceIdentity identity, Clock& clock = systemClock(),
                       std::shared_ptr<const AppFolders> folders = nullptr);
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    DeviceIdentity& identity() { return identity_; }
    static Clock& systemClock();
    // The TLS trust of every connection to the server: the system's authorities, plus the local
    // server's when the build names one (web sockets take it from here).
    static QSslConfiguration tlsConfiguration();

    // The API base: "QuilloryAPIBase" less one trailing "/", else the product's web host. Worked out
    // at every use; a value that is not an address is logged each time and replaced by the default.
    static QUrl base();

    // base + path (a path beginning with "/", with an optional query); an unsigned or signed request.
    // A path that would leave the base's origin is refused as "bad path".
    QCoro::Task<QByteArray> send(QString method, QString path, std::optional<QByteArray> body = std::nullopt,
                                 bool isSigned = false);
    // send() with the device signature. Registers first when the device has no id, and once more when
    // the server answers "unknown_device", then sends once more; there is no third attempt. Concurrent
    // calls share one registration.
    QCoro::Task<QByteArray> signedRequest(QString method, QString path, std::optional<QByteArray> body = std::nullopt);

    // Sends a ready request on the client's session and answers whatever HTTP status came back. The
    // method travels in QNetworkRequest::CustomVerbAttribute (GET when unset). Adds the app header,
    // follows redirects through the guard, and raises the update notice for a too-old refusal of the
    // own server. Throws ApiError ("network") when no HTTP answer came, CancellationError when aborted.
    QCoro::Task<Answer> transport(QNetworkRequest request, std::optional<QByteArray> body = std::nullopt,
                                  Progress progress = {});

    // An http(s) address fetched into a private temporary file and read only when it is no larger than
    // `maxBytes` (std::numeric_limits<qint64>::max() for no cap): "too_large" otherwise, checked while
    // the bytes arrive and again before reading. Other addresses are refused as a bad response.
    QCoro::Task<QByteArray> download(QUrl url, qint64 maxBytes);

    // Ends every request of this client that is still under way; their callers get CancellationError.
    void cancelAll();

    // POST /v1/devices with the public key; keeps and answers the new id. Joins a registration that is
    // already under way instead of starting another.
    QCoro::Task<QString> registerDevice();
    // DELETE /v1/device, signed, without re-registration; a device the server does not know counts as
    // deleted. Touches neither the key nor the stored id.
    QCoro::Task<void> deleteDevice();

    // The device deletion's send step, and who runs it instead of a plain send (the devices centre of
    // the shared client adds this machine's own removal statement).
    using DeleteStep = std::function<QCoro::Task<bool>(std::optional<QByteArray> body)>;
    using Leaving = std::function<QCoro::Task<bool>(DeleteStep step)>;
    void setLeaving(Leaving leaving) { leaving_ = std::move(leaving); }

    // An answer read as T through its from_json; anything unreadable is a bad response.
    template <class T>
    static T decode(const QByteArray& bytes);
    // Text percent-encoded as one path segment.
    static QString escape(const QString& text);
    // The path as log lines show it: tokens and query values hidden, route words kept.
    static QString logPath(const QString& path);
    // "X-Quillory-App" for requests to the base's host, when this build has a readable version.
    static void addAppHeader(QNetworkRequest& request);
    static QByteArray methodOf(const QNetworkRequest& request);
    // Sets the device-signature headers of an ordinary signed request: the id, the time stamp, the
    // signature over method, decoded path and query, time stamp and body digest, and the features.
    static void sign(QNetworkRequest& request, const QByteArray& method, const std::optional<QByteArray>& body,
                     const std::string& deviceId, const Ed25519::PrivateKey& key, std::int64_t timestamp);

    // POST /v1/copies/events, signed: {"events": [...]}. Any 2xx answer will do; its body is not read.
    QCoro::Task<void> sendCopyEvents(std::vector<CopyEvent> events);


private:
    struct Exchange;
    class RegistrationFlight;
    struct Streaming;

    QNetworkRequest apiRequest(const QUrl& url) const;
    QCoro::Task<void> signAsThisDevice(QNetworkRequest& request, const QByteArray& method,
                                       const std::optional<QByteArray>& body);
    QCoro::Task<Exchange> exchange(QNetworkAccessManager* network, QNetworkRequest request, QByteArray method,
                                   std::optional<QByteArray> body, std::shared_ptr<UploadProgress> progress,
                                   Streaming* streaming);
    QCoro::Task<QString> registerNow();
    QCoro::Task<bool> deleteStep(std::optional<QByteArray> body);
    [[noreturn]] static void decodeFailed(const std::type_info& type, const std::string& why);

    DeviceIdentity identity_;
    Clock& clock_;
    std::shared_ptr<const AppFolders> folders_;
    std::unique_ptr<QNetworkAccessManager> session_;
    std::shared_ptr<RegistrationFlight> registering_;
    std::vector<QPointer<QNetworkReply>> inFlight_;
    Leaving leaving_;
};

template <class T>
T ApiClient::decode(const QByteArray& bytes) {
    const auto json = JsonReader::tryParse(std::string_view(bytes.begin(), bytes.end()));
    if (!json) decodeFailed(typeid(T), "the answer is not JSON");
    try {
        return Decode::value<T>(*json);
    } catch (const DecodeError& error) {
        decodeFailed(typeid(T), error.what());
    } catch (const nlohmann::json::exception& error) {
        decodeFailed(typeid(T), error.what());
    }
}
