#pragma once
// POST /v1/usage: one finished day's anonymous action counts from one app. No identity, no signature,
// so the endpoint guards itself: a strict shape, small bodies, counts within the client's own daily
// cap, days near today only, and a daily number of reports per address.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

class ServerDatabase;
class ServerRouter;
class ServerRequest;

class UsageRoutes {
public:
    using Now = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::size_t kMaxBodyBytes = 8 * 1024;
    static constexpr std::size_t kMaxNames = 64;
    static constexpr std::int64_t kMaxCount = 500;          // the app stops counting a name there
    static constexpr int kOldestDay = 7;                    // days before today still taken
    static constexpr int kReportsPerAddressPerDay = 200;    // beyond this: 429, the app tries later

    explicit UsageRoutes(ServerDatabase& database, Now now = &std::chrono::system_clock::now);

    void addTo(ServerRouter& router);

    // How many reports one address may send per day (tests lower it).
    void setDailyReportLimit(int limit) { dailyReportLimit_ = limit; }

    // Summed counts of one day and platform, by usage name.
    std::map<std::string, std::int64_t> totals(std::string_view day, std::string_view platform = "mac");

private:
    void take(const ServerRequest& request);
    void admit(const std::string& address, const std::string& today);

    ServerDatabase& database_;
    Now now_;
    int dailyReportLimit_ = kReportsPerAddressPerDay;
    std::string reportsDay_;
    std::map<std::string, int> reportsByAddress_;   // for reportsDay_ only
};
