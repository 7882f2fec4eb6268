// The burst rule's two edges: the ten seconds a thread stays quiet after a sound, and the map noting
// keeps (a minute of memory, never more than 64 threads).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Messages/Backend/core/NotificationBurst.h"

namespace {
constexpr double kNow = 1'767'225'600;   // 2026-01-01, seconds since 1970

// `count` threads "t0", "t1" … that sounded `age` seconds before kNow.
NotificationBurst::Map threads(int count, double age) {
    NotificationBurst::Map map;
    for (int i = 0; i < count; ++i) map["t" + std::to_string(i)] = kNow - age;
    return map;
}
NotificationBurst::Map with(NotificationBurst::Map map, const std::string& thread, double at) {
    map[thread] = at;
    return map;
}
}

TEST(NotificationBurst, AThreadIsQuietForTenSecondsAfterItsSound) {
    struct Case {
        const char* what;
        NotificationBurst::Map last;
        bool quiet;
    };
    for (const auto& c : std::vector<Case>{
             {"never sounded", {}, false},
             {"only another thread sounded", {{"other", kNow - 1}}, false},
             {"sounded just now", {{"cv", kNow}}, true},
             {"9.9 s ago", {{"cv", kNow - 9.9}}, true},
             {"exactly 10 s ago", {{"cv", kNow - 10}}, false},
             {"a minute ago", {{"cv", kNow - 60}}, false},
             {"in the future (the clock went back)", {{"cv", kNow + 0.1}}, false}})
        EXPECT_EQ(NotificationBurst::isQuiet("cv", kNow, c.last), c.quiet) << c.what;
}

TEST(NotificationBurst, NotingKeepsAMinuteOfRecentThreadsAndNeverMoreThanSixtyFour) {
    struct Case {
        const char* what;
        NotificationBurst::Map last;
        NotificationBurst::Map noted;
    };
    for (const auto& c : std::vector<Case>{
             {"an empty map", {}, {{"cv", kNow}}},
             {"59.9 s old stays, 60 s old and 5 s ahead go",
              {{"young", kNow - 59.9}, {"old", kNow - 60}, {"ahead", kNow + 5}},
              {{"young", kNow - 59.9}, {"cv", kNow}}},
             {"the thread's own entry moves to now", {{"cv", kNow - 30}, {"other", kNow - 2}},
              {{"cv", kNow}, {"other", kNow - 2}}},
             {"63 recent threads are kept and the 64th added", threads(63, 1), with(threads(63, 1), "cv", kNow)},
             {"64 recent threads empty the map", threads(64, 59.9), {{"cv", kNow}}},
             {"64 recent threads empty it even when one is the thread itself", with(threads(63, 1), "cv", kNow - 1),
              {{"cv", kNow}}},
             {"64 entries of which one is stale leave 63 to keep", with(threads(63, 1), "stale", kNow - 61),
              with(threads(63, 1), "cv", kNow)}}) {
        const auto noted = NotificationBurst::noting("cv", kNow, c.last);
        EXPECT_EQ(noted, c.noted) << c.what;
        EXPECT_LE(noted.size(), NotificationBurst::kMaxEntries) << c.what;
        EXPECT_TRUE(NotificationBurst::isQuiet("cv", kNow, noted)) << c.what << ": the thread just sounded";
    }
}
