#include "Base/core/InternetDate.h"

#include <cstdio>

namespace InternetDate {
namespace {
// Reads "2026-11-10T10:00:00.000Z", the same without the fraction, and numeric zone offsets. Up to nine
// fractional digits, as nanoseconds.
class TimeReader {
public:
    explicit TimeReader(std::string_view text) : text_(text) {}

    std::optional<std::int64_t> millis() {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        if (!digits(4, year) || !literal('-') || !digits(2, month) || !literal('-') || !digits(2, day)) return {};
        if (!literal('T') || !digits(2, hour) || !literal(':') || !digits(2, minute) || !literal(':') ||
            !digits(2, second))
            return {};
        std::int64_t nanos = 0;
        if (pos_ < text_.size() && text_[pos_] == '.' && !fraction(nanos)) return {};
        std::optional<int> offsetMinutes = zone();
        if (!offsetMinutes || pos_ != text_.size()) return {};
        if (hour > 23 || minute > 59 || second > 59) return {};
        const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                                               std::chrono::day(unsigned(day))};
        if (!date.ok()) return {};
        const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
        const std::int64_t seconds =
            days * 86'400 + hour * 3'600 + minute * 60 + second - std::int64_t(*offsetMinutes) * 60;
        return rounded(seconds, nanos);
    }

private:
    // Seconds times 1000, rounded to the nearest millisecond with halves away from zero.
    static std::int64_t rounded(std::int64_t seconds, std::int64_t nanos) {
        std::int64_t millis = seconds * 1000 + nanos / 1'000'000;
        const std::int64_t rest = nanos % 1'000'000;
        const bool negative = millis < 0;
        if (negative ? rest > 500'000 : rest >= 500'000) ++millis;
        return millis;
    }

    bool digits(int count, int& out) {
        out = 0;
        for (int i = 0; i < count; ++i) {
            if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') return false;
            out = out * 10 + (text_[pos_++] - '0');
        }
        return true;
    }

    bool literal(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    bool fraction(std::int64_t& nanos) {
        ++pos_;   // the '.'
        int count = 0;
        nanos = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            if (++count > 9) return false;
            nanos = nanos * 10 + (text_[pos_++] - '0');
        }
        if (count == 0) return false;
        for (int i = count; i < 9; ++i) nanos *= 10;
        return true;
    }

    std::optional<int> zone() {
        if (literal('Z')) return 0;
        if (pos_ >= text_.size() || (text_[pos_] != '+' && text_[pos_] != '-')) return {};
        const int sign = text_[pos_++] == '-' ? -1 : 1;
        int hours = 0, minutes = 0;
        if (!digits(2, hours) || !literal(':') || !digits(2, minutes) || hours > 23 || minutes > 59) return {};
        return sign * (hours * 60 + minutes);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}

std::string text(std::chrono::system_clock::time_point time, Fraction fraction) {
    using namespace std::chrono;
    const auto millis = floor<milliseconds>(time);
    const auto day = floor<days>(millis);
    const year_month_day date(day);
    const hh_mm_ss clock(millis - day);
    char out[64];
    const int length = std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                     static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                                     static_cast<int>(clock.seconds().count()));
    std::string result(out, static_cast<std::size_t>(length));
    if (fraction == Fraction::milliseconds) {
        std::snprintf(out, sizeof out, ".%03d", static_cast<int>(clock.subseconds().count()));
        result += out;
    }
    return result + "Z";
}

std::optional<std::int64_t> millis(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return TimeReader(*text).millis();
}
}
