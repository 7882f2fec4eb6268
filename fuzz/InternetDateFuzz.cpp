// Internet date-times on arbitrary text. A date that reads, written back in UTC with milliseconds, reads
// to the same instant; written without a fraction, to that instant cut to the whole second. (Checked in
// the years 0001 to 9998, where the written form is a date-time again.)
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "Base/core/InternetDate.h"
#include "FuzzSupport.h"

namespace {
using std::chrono::milliseconds;
using std::chrono::system_clock;

constexpr std::int64_t kYear1Ms = -62'135'596'800'000;      // 0001-01-01T00:00:00Z
constexpr std::int64_t kYear9999Ms = 253'370'764'800'000;   // 9999-01-01T00:00:00Z
const std::int64_t kLowestMs =
    std::max(kYear1Ms, std::chrono::ceil<milliseconds>(system_clock::time_point::min()).time_since_epoch().count());
const std::int64_t kHighestMs =
    std::min(kYear9999Ms, std::chrono::floor<milliseconds>(system_clock::time_point::max()).time_since_epoch().count());
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto ms = InternetDate::millis(Fuzz::text(data, size));
    if (!ms || *ms < kLowestMs || *ms >= kHighestMs) return 0;
    const auto time = system_clock::time_point(milliseconds(*ms));
    Fuzz::require(InternetDate::millis(InternetDate::text(time, InternetDate::Fraction::milliseconds)) == *ms,
                  "a date written with milliseconds reads to another instant");
    const std::int64_t whole = *ms - ((*ms % 1000) + 1000) % 1000;
    Fuzz::require(InternetDate::millis(InternetDate::text(time, InternetDate::Fraction::none)) == whole,
                  "a date written without a fraction reads to another second");
    return 0;
}
