// The load run's client: registrations, signed POSTs and live-socket handshakes against a running
// quillory-server from many concurrent clients, optionally beside connections that never say a word.
// One line of figures per phase and one in total, "key=value" each, for bench/load-server to read.
//
//   load_client --port N --ca FILE [--clients 50] [--count 2000] [--silent 0]
#include <QCoreApplication>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Api/core/DeviceSignature.h"
#include "Api/core/Ed25519.h"
#include "Base/core/Base64.h"
#include "Messages/Backend/core/MessageSignature.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    quint16 port = 0;
    QString ca;
    int clients = 50;
    int count = 2000;
    int silent = 0;
};

struct Device {
    Ed25519::PrivateKey key = Ed25519::PrivateKey::generate();
    std::string id;
};

struct Phase {
    std::string name;
    std::vector<double> ms;
    int errors = 0;
    double seconds = 0;
};

std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string base64(const auto& bytes) { return Base64::encode(std::span<const std::uint8_t>(bytes.data(), bytes.size())); }

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// One kept-alive HTTPS connection sending one request after another and reading each answer whole.
class HttpWorker {
public:
    using Next = std::function<std::optional<std::string>()>;            // the next request's bytes
    using Done = std::function<void(int status, const std::string& body)>;

    HttpWorker(const Options& options, const QSslConfiguration& tls, Next next, Done done, std::function<void()> finished)
        : options_(options), tls_(tls), next_(std::move(next)), done_(std::move(done)), finished_(std::move(finished)) {}

    void start() { sendNext(); }

private:
    void connectSocket() {
        socket_ = std::make_unique<QSslSocket>();
        socket_->setSslConfiguration(tls_);
        auto* socket = socket_.get();
        QObject::connect(socket, &QIODevice::readyRead, socket, [this] { read(); });
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this, socket] {
            // An idle connection the server closed: the request goes again on a new one.
            if (socket == socket_.get() && !pending_.empty() && received_.empty())
                QTimer::singleShot(0, socket, [this] { resend(); });
        });
        socket_->connectToHostEncrypted(QStringLiteral("127.0.0.1"), options_.port);
    }

    void sendNext() {
        auto request = next_();
        if (!request) {
            if (socket_) {
                socket_->disconnect();
                socket_.release()->deleteLater();   // inside its own signal
            }
            finished_();
            return;
        }
        pending_ = std::move(*request);
        started_ = Clock::now();
        resend();
    }

    void resend() {
        received_.clear();
        if (!socket_ || socket_->state() == QAbstractSocket::UnconnectedState) {
            if (socket_) {
                socket_->disconnect();
                socket_.release()->deleteLater();
            }
            connectSocket();
        }
        socket_->write(pending_.data(), static_cast<qint64>(pending_.size()));
    }

    void read() {
        received_ += socket_->readAll().toStdString();
        const auto end = received_.find("\r\n\r\n");
        if (end == std::string::npos) return;
        const auto head = received_.substr(0, end);
        std::size_t length = 0;
        if (const auto at = head.find("Content-Length: "); at != std::string::npos) length = std::stoul(head.substr(at + 16));
        if (received_.size() < end + 4 + length) return;
        const int status = std::stoi(received_.substr(9, 3));
        const auto body = received_.substr(end + 4, length);
        received_.clear();
        pending_.clear();
        done_(status, body);
        sendNext();
    }

public:
    Clock::time_point started_;

private:
    const Options& options_;
    const QSslConfiguration& tls_;
    Next next_;
    Done done_;
    std::function<void()> finished_;
    std::unique_ptr<QSslSocket> socket_;
    std::string pending_, received_;
};

std::string request(const std::string& method, const std::string& path, const std::string& body,
                    const std::vector<std::pair<std::string, std::string>>& headers, quint16 port) {
    std::string out = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    return out + "\r\n" + body;
}

class LoadRun {
public:
    LoadRun(Options options, QSslConfiguration tls) : options_(std::move(options)), tls_(std::move(tls)) {
        devices_.resize(static_cast<std::size_t>(options_.count));
    }

    void run() {
        holdSilent();
        runHttpPhase("register", [this](int i) {
            const auto body = nlohmann::json{{"publicKey", base64(devices_[i].key.publicKey())}}.dump();
            return request("POST", "/v1/devices", body, {}, options_.port);
        }, [this](int i, const std::string& body) { devices_[i].id = nlohmann::json::parse(body).at("deviceId"); });
        runHttpPhase("signed-post", [this](int i) {
            const auto& device = devices_[i];
            const auto body = nlohmann::json{{"events", {{{"stickerId", "load-" + std::to_string(i)},
                                                          {"kind", "placed"},
                                                          {"at", "2024-01-01T00:00:00.000Z"}}}}}
                                  .dump();
            const auto ts = unixNow();
            const auto text = DeviceSignature::signingText(
                "POST", DeviceSignature::signedPath("/v1/copies/events", std::nullopt), ts, body);
            return request("POST", "/v1/copies/events", body,
                           {{"X-Device-Id", device.id}, {"X-Timestamp", std::to_string(ts)},
                            {"X-Signature", base64(device.key.sign(text))}},
                           options_.port);
        }, {});
        runLivePhase();
        std::size_t total = 0;
        int errors = 0;
        double seconds = 0;
        std::vector<double> all;
        for (const auto& phase : phases_) {
            report(phase.name, phase.ms, phase.errors, phase.seconds);
            all.insert(all.end(), phase.ms.begin(), phase.ms.end());
            total += phase.ms.size();
            errors += phase.errors;
            seconds += phase.seconds;
        }
        report("total", all, errors, seconds);
        std::printf("silent_reconnects=%d\n", silentReconnects_);
        (void)total;
    }

private:
    static void report(const std::string& name, const std::vector<double>& ms, int errors, double seconds) {
        std::printf("phase=%s requests=%zu errors=%d rps=%.0f p50_ms=%.2f p99_ms=%.2f\n", name.c_str(), ms.size(),
                    errors, seconds > 0 ? static_cast<double>(ms.size()) / seconds : 0.0, percentile(ms, 0.50),
                    percentile(ms, 0.99));
        std::fflush(stdout);
    }

    // Connections that never start TLS, opened again whenever the server closes one.
    void holdSilent() {
        for (int i = 0; i < options_.silent; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            auto* raw = socket.get();
            QObject::connect(raw, &QAbstractSocket::disconnected, [this, raw] {
                ++silentReconnects_;
                QTimer::singleShot(0, [this, raw] { raw->connectToHost(QStringLiteral("127.0.0.1"), options_.port); });
            });
            raw->connectToHost(QStringLiteral("127.0.0.1"), options_.port);
            silent_.push_back(std::move(socket));
        }
        // Let them all arrive before the clients start.
        wait([this] {
            return std::all_of(silent_.begin(), silent_.end(),
                               [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
        });
    }

    static void wait(const std::function<bool()>& done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    void runHttpPhase(const std::string& name, std::function<std::string(int)> make,
                      std::function<void(int, const std::string&)> take) {
        Phase phase{name, {}, 0, 0};
        int next = 0, running = options_.clients;
        std::vector<std::unique_ptr<HttpWorker>> workers;
        std::vector<int> current(static_cast<std::size_t>(options_.clients));
        const auto began = Clock::now();
        for (std::size_t w = 0; w < current.size(); ++w) {
            auto* slot = &current[w];
            workers.push_back(std::make_unique<HttpWorker>(
                options_, tls_,
                [&, slot]() -> std::optional<std::string> {
                    if (next >= options_.count) return std::nullopt;
                    *slot = next++;
                    return make(*slot);
                },
                [&, w, slot](int status, const std::string& body) {
                    const auto elapsed = Clock::now() - workers[w]->started_;
                    phase.ms.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
                    if (status != 200) {
                        ++phase.errors;
                        std::fprintf(stderr, "%s %d: %s\n", name.c_str(), status, body.c_str());
                    } else if (take) {
                        take(*slot, body);
                    }
                },
                [&running] { --running; }));
        }
        for (auto& worker : workers) worker->start();
        wait([&running] { return running == 0; });
        phase.seconds = std::chrono::duration<double>(Clock::now() - began).count();
        phases_.push_back(std::move(phase));
    }

    void runLivePhase() {
        Phase phase{"live-handshake", {}, 0, 0};
        int next = 0, running = options_.clients;
        const auto began = Clock::now();
        std::function<void()> openNext;
        const auto wss = QStringLiteral("wss://127.0.0.1:%1/v1/live").arg(options_.port);
        const auto hostLine = MessageSignature::hostLine("127.0.0.1", options_.port);
        std::function<void()> worker = [&] {
            if (next >= options_.count) {
                --running;
                return;
            }
            const auto& device = devices_[static_cast<std::size_t>(next++)];
            std::array<std::uint8_t, MessageSignature::kNonceBytes> nonceBytes{};
            randombytes_buf(nonceBytes.data(), nonceBytes.size());
            std::string nonce;
            for (const auto b : nonceBytes) nonce += "0123456789abcdef"[b >> 4], nonce += "0123456789abcdef"[b & 15];
            const auto ts = unixNow();
            const auto text = MessageSignature::signingText(
                "GET", hostLine, DeviceSignature::signedPath("/v1/live", std::nullopt), ts, nonce, "");
            QNetworkRequest request{QUrl(wss)};
            request.setSslConfiguration(tls_);
            request.setRawHeader("X-Device-Id", QByteArray::fromStdString(device.id));
            request.setRawHeader("X-Timestamp", QByteArray::number(ts));
            request.setRawHeader("X-Signature", QByteArray::fromStdString(base64(device.key.sign(text))));
            request.setRawHeader(QByteArray(MessageSignature::kHostSignedHeader.data()),
                                 QByteArray(MessageSignature::kHostSignedValue.data()));
            request.setRawHeader(QByteArray(MessageSignature::kNonceHeader.data()), QByteArray::fromStdString(nonce));
            auto* socket = new QWebSocket();
            socket->setSslConfiguration(tls_);
            const auto started = Clock::now();
            // The next handshake starts once this socket has closed both ways, so the run holds at most
            // one live socket a client, as the app does.
            auto opened = std::make_shared<bool>(false);
            QObject::connect(socket, &QWebSocket::connected, [&, socket, started, opened] {
                phase.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
                *opened = true;
                socket->close();
            });
            QObject::connect(socket, &QWebSocket::disconnected, [&, socket, started, opened] {
                if (!*opened) {
                    phase.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
                    ++phase.errors;
                    std::fprintf(stderr, "live: %s\n", socket->errorString().toUtf8().constData());
                }
                QObject::disconnect(socket, nullptr, nullptr, nullptr);
                socket->deleteLater();
                QTimer::singleShot(0, worker);
            });
            socket->open(request);
        };
        for (int w = 0; w < options_.clients; ++w) QTimer::singleShot(0, worker);
        wait([&running] { return running == 0; });
        phase.seconds = std::chrono::duration<double>(Clock::now() - began).count();
        phases_.push_back(std::move(phase));
    }

    Options options_;
    QSslConfiguration tls_;
    std::vector<Device> devices_;
    std::vector<Phase> phases_;
    std::vector<std::unique_ptr<QTcpSocket>> silent_;
    int silentReconnects_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0) return 1;
    Options options;
    const auto arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const auto& name = arguments[i];
        const auto& value = arguments[i + 1];
        if (name == "--port") options.port = static_cast<quint16>(value.toUInt());
        else if (name == "--ca") options.ca = value;
        else if (name == "--clients") options.clients = value.toInt();
        else if (name == "--count") options.count = value.toInt();
        else if (name == "--silent") options.silent = value.toInt();
        else {
            std::fprintf(stderr, "usage: load_client --port N --ca FILE [--clients 50] [--count 2000] [--silent 0]\n");
            return 2;
        }
    }
    auto tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(options.ca));
    LoadRun(options, tls).run();
    return 0;
}
