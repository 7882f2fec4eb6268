#include "Api/services/StagingAccess.h"

#include "Api/core/ApiError.h"
#include "platform/Clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <optional>

namespace StagingAccess {
namespace {
constexpr std::array<std::string_view, 4> kCodes = {"tester_token_revoked", "tester_token_expired",
                                                    "staging_legacy_ended", "tester_spent"};
constexpr int kToastSeconds = 8;

struct State {
    Toast toast;
    std::optional<std::chrono::steady_clock::time_point> shownAt;
};

State& state() {
    static State instance;
    return instance;
}
}

bool isStagingCode(std::string_view code) {
    return std::find(kCodes.begin(), kCodes.end(), code) != kCodes.end();
}

void setToast(Toast toast) {
    state() = State{std::move(toast), std::nullopt};
}

void notice(const ApiError& error, const Clock& clock) {
    if (!isStagingCode(error.code) || (error.status != 401 && error.status != 429)) return;
    auto& s = state();
    const auto now = clock.monotonic();
    if (s.shownAt && now - *s.shownAt < kQuietPeriod) return;
    s.shownAt = now;
    if (!s.toast) return;
    s.toast(QCoreApplication::translate("StagingAccess",
                                        QT_TRANSLATE_NOOP("StagingAccess", "This test build can't reach Quillory")),
            QString::fromStdString(error.message), QStringLiteral("exclamationmark.lock"), kToastSeconds);
}
}
