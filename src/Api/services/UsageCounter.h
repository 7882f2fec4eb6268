#pragma once
// Counts a small, fixed set of actions per UTC day and sends the counts of finished days to the
// server, anonymously: no device identity, no signature, nothing but the day, the platform, the app
// version and the counts. Only while the user shares usage; switching it off deletes what waits.
#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>

#include "Api/core/UsageName.h"
#include "Api/core/UsageTallies.h"

class ApiClient;
class Clock;
class UserDefaults;

class UsageCounter : public QObject {
    Q_OBJECT
public:
    // Sends one day's report; answers the HTTP status, or none when no answer came (no network).
    using Send = std::function<QCoro::Task<std::optional<int>>(QByteArray body)>;
    // The app version each report carries.
    using Version = std::function<std::string()>;

    UsageCounter(UserDefaults& defaults, Clock& clock, Version version, Send send, QObject* parent = nullptr);

    // Over the standard user defaults, the app's version and POST /v1/usage; made on first use.
    static UsageCounter& shared();

    // Sends what waits now and each time the app becomes active. Once per counter.
    void start();
    // Counts one action for today.
    void note(UsageName name);
    // Sends the finished days, oldest first, one at a time; stops at the first that must wait.
    QCoro::Task<> flush();

    bool sharing() const;
    bool started() const { return started_; }
    UsageTallies::Tallies tallies() const;

    // POST /v1/usage through `api`, unsigned: 200 when it went through, the refusal's status, none
    // without one.
    static QCoro::Task<std::optional<int>> post(ApiClient& api, QByteArray body);

private:
    QCoro::Task<> sendFinishedDays();
    QCoro::Task<std::optional<int>> sendSafely(QByteArray body);
    void forget(const std::string& day);

    UserDefaults& defaults_;
    Clock& clock_;
    Version version_;
    Send send_;
    bool flushing_ = false;
    bool started_ = false;
};
