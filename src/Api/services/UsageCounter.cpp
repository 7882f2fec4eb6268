#include "Api/services/UsageCounter.h"

#include <QGuiApplication>
#include <QPointer>

#include "Api/services/Api.h"
#include "Base/core/Trace.h"
#include "Base/core/UserDefaults.h"
#include "platform/Clock.h"
#include "platform/MainBundle.h"
#include "platform/linux/SystemClock.h"

UsageCounter::UsageCounter(UserDefaults& defaults, Clock& clock, Version version, Send send, QObject* parent)
    : QObject(parent), defaults_(defaults), clock_(clock), version_(std::move(version)), send_(std::move(send)) {}

UsageCounter& UsageCounter::shared() {
    static auto* instance = new UsageCounter(
        UserDefaults::standard(), SystemClock::shared(),
        [] { return MainBundle::info().string(InfoKey::version).value_or("?"); },
        [](QByteArray body) { return post(ApiClient::shared(), std::move(body)); });
    return *instance;
}

QCoro::Task<std::optional<int>> UsageCounter::post(ApiClient& api, QByteArray body) {
    try {
        co_await api.send(QStringLiteral("POST"), QStringLiteral("/v1/usage"), std::move(body), false);
        co_return 200;
    } catch (const ApiError& error) {
        co_return error.status;   // none when no answer came
    } catch (...) {
        co_return std::nullopt;
    }
}

void UsageCounter::start() {
    if (started_) return;
    started_ = true;
    // Plain command-line runs have no application state to follow; they send at start only.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) flush();
        });
    }
    flush();
}

void UsageCounter::note(UsageName name) {
    try {
        UsageTallies::note(defaults_, name, clock_.now());
    } catch (const std::exception& error) {
        // Counting is never worth failing the action that was counted.
        Trace::log(std::string("usage: ") + std::string(rawValue(name)) + " not counted: " + error.what());
    }
}

bool UsageCounter::sharing() const { return UsageTallies::sharing(defaults_); }

UsageTallies::Tallies UsageCounter::tallies() const { return UsageTallies::read(defaults_); }

QCoro::Task<> UsageCounter::flush() {
    if (flushing_) co_return;
    QPointer<UsageCounter> self(this);
    flushing_ = true;
    try {
        co_await sendFinishedDays();
    } catch (const std::exception& error) {
        // The store could not be written; what waits stays for the next flush.
        Trace::log(std::string("usage: flush stopped: ") + error.what());
    }
    if (self) flushing_ = false;
}

QCoro::Task<> UsageCounter::sendFinishedDays() {
    if (!sharing()) {
        UsageTallies::write(defaults_, {});
        co_return;
    }
    QPointer<UsageCounter> self(this);
    const auto today = UsageTallies::dayOf(clock_.now());
    UsageTallies::write(defaults_, UsageTallies::pruned(tallies(), today));

    std::vector<std::string> finished;
    for (const auto& [day, counts] : tallies())
        if (day < today) finished.push_back(day);   // today is never sent: it is still counting

    for (const auto& day : finished) {
        // Afresh each time: notes made while a report was on its way must survive.
        const auto waiting = tallies();
        const auto counts = waiting.find(day);
        const auto body = counts == waiting.end() ? std::nullopt : UsageTallies::body(day, version_(), counts->second);
        if (body) {
            const auto status = co_await sendSafely(QByteArray::fromStdString(*body));
            // Switched off meanwhile: the settings removed the counts, so they are left alone here.
            if (!self || !sharing()) co_return;
            if (!UsageTallies::isSettled(status)) {
                Trace::log("usage: " + day + " kept for later (" +
                           (status ? std::to_string(*status) : std::string("no network")) + ")");
                co_return;
            }
        }
        forget(day);
    }
}

QCoro::Task<std::optional<int>> UsageCounter::sendSafely(QByteArray body) {
    try {
        co_return co_await send_(std::move(body));
    } catch (...) {
        co_return std::nullopt;
    }
}

void UsageCounter::forget(const std::string& day) {
    auto waiting = tallies();
    waiting.erase(day);
    UsageTallies::write(defaults_, waiting);
}
