#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Base/core/InternetDate.h"

using namespace std::chrono_literals;

TEST(InternetDate, ReadsWithAndWithoutFractionAndOffsets) {
    struct Case { const char* text; std::optional<std::int64_t> ms; };
    const Case cases[] = {
        {"2026-11-10T10:00:00.000Z", 1'794'304'800'000},
        {"2026-11-10T10:00:00Z", 1'794'304'800'000},
        {"2026-11-10T11:00:00+01:00", 1'794'304'800'000},
        {"2026-11-10T10:00:00.1234Z", 1'794'304'800'123},
        {"2026-11-10T10:00:00.0005Z", 1'794'304'800'001},
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59.9995Z", -1},
        {"2028-02-29T00:00:00Z", 1'835'395'200'000},
        {"2026-02-29T00:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-11-10T24:00:00Z", std::nullopt},
        {"2026-11-10T10:00:00", std::nullopt},
        {"2026-11-10T10:00:00.Z", std::nullopt},
        {"2026-11-10 10:00:00Z", std::nullopt},
        {"2026-11-10T10:00:00Z ", std::nullopt},
        {"not a date", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(InternetDate::millis(c.text), c.ms) << c.text;
    EXPECT_EQ(InternetDate::millis(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(InternetDate::millis(std::optional<std::string>("2026-11-10T10:00:00Z")), 1'794'304'800'000);
}

TEST(InternetDate, WritesUtcCutToItsPrecision) {
    const std::chrono::system_clock::time_point time{1'794'304'800'000ms + 45ms + 900us};
    EXPECT_EQ(InternetDate::text(time, InternetDate::Fraction::none), "2026-11-10T10:00:00Z");
    EXPECT_EQ(InternetDate::text(time, InternetDate::Fraction::milliseconds), "2026-11-10T10:00:00.045Z");
    EXPECT_EQ(InternetDate::millis(InternetDate::text(time, InternetDate::Fraction::milliseconds)), 1'794'304'800'045);
}
