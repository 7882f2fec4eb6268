#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>

#include "http/QuilloryServer.h"
#include "routes/MessagingRoutes.h"

namespace {

// Exit statuses that scripts (./run, the tests) tell apart.
constexpr int kExitBadArguments = 2;   // also a missing or invalid certificate or key
constexpr int kExitPortInUse = 3;
constexpr int kExitDatabase = 4;
constexpr int kExitOtherFailure = 1;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::uint16_t portFrom(const QString& text) {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535)
        throw UsageError("--port takes a number from 0 to 65535, not \"" + text.toStdString() + "\"");
    return static_cast<std::uint16_t>(port);
}

struct Arguments {
    ServerOptions options;
    int mintCodes = 0;   // access codes printed at start, for tests and ./run
};

int countFrom(const QString& text) {
    bool ok = false;
    const int count = text.toInt(&ok);
    if (!ok || count < 0 || count > 10000) throw UsageError("--mint-codes needs a count from 0 to 10000");
    return count;
}

// Every switch the server takes, in one table: the parser reads it and --help prints it, so neither can
// miss one.
struct Switch {
    const char* name;
    const char* value;   // what follows the switch, shown in the help
    const char* help;
    void (*apply)(Arguments&, const QString&);
};

const Switch kSwitches[] = {
    {"--data", "DIR", "the server's data folder (created 0700 when missing)",
     [](Arguments& a, const QString& v) { a.options.dataDir = v.toStdString(); }},
    {"--port", "N", "port to listen on, 0 for any free port (default 8443)",
     [](Arguments& a, const QString& v) { a.options.port = portFrom(v); }},
    {"--cert", "FILE", "TLS certificate (default DIR/server.pem)",
     [](Arguments& a, const QString& v) { a.options.certFile = v.toStdString(); }},
    {"--key", "FILE", "TLS private key (default DIR/server.key)",
     [](Arguments& a, const QString& v) { a.options.keyFile = v.toStdString(); }},
    {"--host", "ADDRESS", "loopback address to listen on (default 127.0.0.1)",
     [](Arguments& a, const QString& v) { a.options.host = v.toStdString(); }},
    {"--mint-codes", "N", "mint N messaging access codes and print one per line after the listening line",
     [](Arguments& a, const QString& v) { a.mintCodes = countFrom(v); }},
};

std::string usage() {
    std::string out = "usage: quillory-server --data DIR";
    for (const auto& s : kSwitches)
        if (std::string_view(s.name) != "--data") out += std::string(" [") + s.name + " " + s.value + "]";
    out += "\n";
    const auto line = [&out](const std::string& left, const char* help) {
        out += "  " + left + std::string(left.size() < 16 ? 16 - left.size() : 1, ' ') + help + "\n";
    };
    for (const auto& s : kSwitches) line(std::string(s.name) + " " + s.value, s.help);
    line("-h, --help", "print this help and exit");
    return out;
}

Arguments parseArguments(const QStringList& arguments) {
    Arguments parsed;
    const auto& options = parsed.options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const auto& name = arguments[i];
        const auto found = std::find_if(std::begin(kSwitches), std::end(kSwitches),
                                        [&name](const Switch& s) { return name == QLatin1String(s.name); });
        if (found == std::end(kSwitches)) throw UsageError("unknown option " + name.toStdString());
        if (i + 1 >= arguments.size()) throw UsageError(name.toStdString() + " needs a value");
        found->apply(parsed, arguments[++i]);
    }
    if (options.dataDir.empty()) throw UsageError("--data DIR is required");
    return parsed;
}

// SIGINT and SIGTERM end the event loop normally, so the database closes and the port is released.
// The handler only writes a byte; the event loop does the rest.
class QuitOnSignals {
public:
    QuitOnSignals() {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make the signal pipe");
        writeEnd_ = fds_[1];
        notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
        struct sigaction action {};
        action.sa_handler = [](int) {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write(writeEnd_, &byte, 1);
        };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;
    ~QuitOnSignals() {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        notifier_.reset();
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

private:
    static inline int writeEnd_ = -1;
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

int fail(int status, const std::string& message) {
    std::cerr << "quillory-server: " << message << std::endl;
    return status;
}

int serve(const Arguments& arguments) {
    QuitOnSignals quitOnSignals;
    QuilloryServer server(arguments.options);
    server.start();
    std::cout << "quillory-server: listening on " << server.baseUrl() << std::endl;
    for (int i = 0; i < arguments.mintCodes; ++i)
        std::cout << "quillory-server: access code " << server.messaging().store().mintCode() << std::endl;
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto arguments = QCoreApplication::arguments();
    if (arguments.contains("--help") || arguments.contains("-h")) {
        std::cout << usage();
        return EXIT_SUCCESS;
    }
    try {
        return serve(parseArguments(arguments));
    } catch (const UsageError& error) {
        std::cerr << "quillory-server: " << error.what() << "\n" << usage();
        return kExitBadArguments;
    } catch (const ServerConfigError& error) {
        return fail(kExitBadArguments, error.what());
    } catch (const PortInUseError& error) {
        return fail(kExitPortInUse, error.what());
    } catch (const DatabaseError& error) {
        return fail(kExitDatabase, std::string("cannot open the database: ") + error.what());
    } catch (const std::exception& error) {
        return fail(kExitOtherFailure, error.what());
    }
}
