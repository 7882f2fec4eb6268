#include "routes/UsageRoutes.h"

#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "Base/core/Decode.h"
#include "store/ServerDatabase.h"
#include "http/ServerRouter.h"
#include "Api/core/UsageTallies.h"

namespace {
using namespace std::chrono;

const std::set<std::string, std::less<>> kMembers = {"counts", "day", "platform", "version"};

bool matches(const std::string& text, const std::regex& shape) { return std::regex_match(text, shape); }

std::string requiredText(const nlohmann::json& body, std::string_view key, const std::regex& shape) {
    std::string text;
    try {
        text = Decode::required<std::string>(body, key);
    } catch (const DecodeError& error) {
        throw HttpError::badRequest(error.what());
    }
    if (!matches(text, shape)) throw HttpError::badRequest("\"" + std::string(key) + "\" is not in the expected form.");
    return text;
}

std::map<std::string, std::int64_t> countsIn(const nlohmann::json& body) {
    static const std::regex name(R"([a-z]{1,32}\.[a-z_]{1,32})");
    std::map<std::string, std::int64_t> counts;
    try {
        counts = Decode::required<std::map<std::string, std::int64_t>>(body, "counts");
    } catch (const DecodeError& error) {
        throw HttpError::badRequest(error.what());
    }
    if (counts.empty() || counts.size() > UsageRoutes::kMaxNames)
        throw HttpError::badRequest("\"counts\" must name between 1 and 64 actions.");
    for (const auto& [action, count] : counts) {
        if (!matches(action, name)) throw HttpError::badRequest("\"counts\" names an action in an unknown form.");
        if (count < 1 || count > UsageRoutes::kMaxCount)
            throw HttpError::badRequest("A count must be between 1 and 500.");
    }
    return counts;
}
}  // namespace

UsageRoutes::UsageRoutes(ServerDatabase& database, Now now) : database_(database), now_(std::move(now)) {}

void UsageRoutes::addTo(ServerRouter& router) {
    RouteOptions options;
    options.maxBodyBytes = kMaxBodyBytes;
    router.post(
        "/v1/usage",
        [this](const ServerRequest& request) {
            take(request);
            return ServerResponse::json({{"ok", true}});
        },
        options);
}

void UsageRoutes::admit(const std::string& address, const std::string& today) {
    if (reportsDay_ != today) {
        reportsDay_ = today;
        reportsByAddress_.clear();
    }
    if (++reportsByAddress_[address] > dailyReportLimit_)
        throw HttpError(429, "rate_limited", "Too many usage reports today. Try again tomorrow.");
}

void UsageRoutes::take(const ServerRequest& request) {
    static const std::regex dayShape(R"(\d{4}-\d{2}-\d{2})");
    static const std::regex platformShape(R"([a-z]{1,16})");
    static const std::regex versionShape(R"([0-9A-Za-z.+?-]{1,32})");

    const auto today = UsageTallies::dayOf(now_());
    admit(request.remoteAddress(), today);

    const auto& body = request.object();
    for (const auto& [key, value] : body.items())
        if (!kMembers.contains(key)) throw HttpError::badRequest("A usage report holds only counts, day, platform and version.");

    const auto day = requiredText(body, "day", dayShape);
    const auto parsed = UsageTallies::readDay(day);
    const auto todayDate = floor<days>(now_());
    // A day may still be counting somewhere east of UTC, hence tomorrow.
    if (!parsed || *parsed < todayDate - days(kOldestDay) || *parsed > todayDate + days(1))
        throw HttpError(400, "bad_day", "The day is not one this server takes reports for.");
    const auto platform = requiredText(body, "platform", platformShape);
    const auto version = requiredText(body, "version", versionShape);
    const auto counts = countsIn(body);

    database_.transaction([&] {
        for (const auto& [name, count] : counts)
            database_.execute("INSERT INTO usage_counts (day, platform, version, name, count) VALUES (?, ?, ?, ?, ?) "
                              "ON CONFLICT (day, platform, version, name) DO UPDATE SET count = count + excluded.count",
                              day, platform, version, name, count);
    });
}

std::map<std::string, std::int64_t> UsageRoutes::totals(std::string_view day, std::string_view platform) {
    auto query = database_.prepare("SELECT name, SUM(count) FROM usage_counts WHERE day = ? AND platform = ? GROUP BY name");
    query.bindAll(day, platform);
    std::map<std::string, std::int64_t> out;
    while (query.step()) out.emplace(query.text(0), query.integer(1));
    return out;
}
