#pragma once
// The notice shown when the staging server turns this test build away, at most once every ten minutes.
#include <QString>

#include <chrono>
#include <functional>
#include <string_view>

class ApiError;
class Clock;

namespace StagingAccess {
inline constexpr std::chrono::seconds kQuietPeriod{600};

// The application's toast: title, detail, symbol name, seconds shown.
using Toast = std::function<void(const QString& title, const QString& detail, const QString& symbol, int seconds)>;

// The codes with which the staging server refuses a tester token.
bool isStagingCode(std::string_view code);

// The application installs its toast here. Installing one starts afresh, as after a launch.
void setToast(Toast toast);

// Shows "This test build can't reach Quillory" with the error's message when the error is a staging
// refusal (one of the codes, status 401 or 429) and the notice was not shown in the last ten minutes
// by `clock`'s steady time. Main thread only.
void notice(const ApiError& error, const Clock& clock);
}
