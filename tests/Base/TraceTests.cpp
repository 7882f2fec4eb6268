#include "Base/core/Trace.h"
#include "Base/core/TraceLog.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <latch>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;

const fs::path kFile = "trace.log";
const fs::path kOldFile = "trace.old.log";

TraceLog::Now fixedAt(system_clock::time_point at) {
    return [at] { return at; };
}

const system_clock::time_point kNoon = sys_days{2024y / March / 5} + 12h;

// "HH:MM:SS.mmm <message>\n" with any time.
bool isLineOf(std::string_view text, std::string_view message) {
    static const std::regex time(R"(\d{2}:\d{2}:\d{2}\.\d{3} )");
    constexpr std::size_t timeWidth = 13;
    return text.size() == timeWidth + message.size() + 1 &&
           std::regex_match(std::string(text.substr(0, timeWidth)), time) &&
           text.substr(timeWidth, message.size()) == message && text.back() == '\n';
}

// Worked out independently of the log, through the C library.
std::string utcTimeOfDay(system_clock::time_point at) {
    const long long ms = duration_cast<milliseconds>(at.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

// The C library caches the zone, so it must be told again both after the change and after the
// old value is back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        tz_.emplace("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        tz_.reset();
        tzset();
    }

private:
    std::optional<ScopedEnv> tz_;
};
}

TEST(TraceLog, LineFormat) {
    struct Case {
        system_clock::time_point at;
        std::string message, expected;
    };
    const sys_days day = 2024y / March / 5;
    const Case cases[] = {
        {day + 14h + 3min + 27s + 512ms, "global click: closing the sheet",
         "14:03:27.512 global click: closing the sheet\n"},
        {day + 9h + 5min + 7s + 45ms, "sync: ✨ done", "09:05:07.045 sync: ✨ done\n"},
        {day, "", "00:00:00.000 \n"},
        {day + 23h + 59min + 59s + 999'999us, "two\nlines", "23:59:59.999 two\nlines\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        {
            TraceLog log(dir.path(), fixedAt(c.at));
            log.log(c.message);
            log.flush();
        }
        EXPECT_EQ(readFile(dir / kFile), c.expected) << c.message;
    }
}

TEST(TraceLog, RealClockGivesTheUtcTimeOfTheCall) {
    const ScopedTimeZone farFromUtc("QST-9:30");
    TempDir dir;
    TraceLog log(dir.path());
    const auto before = system_clock::now();
    log.log("hello");
    const auto after = system_clock::now();
    log.flush();

    const std::string text = readFile(dir / kFile);
    ASSERT_TRUE(isLineOf(text, "hello")) << text;
    const std::string from = utcTimeOfDay(before), to = utcTimeOfDay(after), logged = text.substr(0, 12);
    if (from > to) GTEST_SKIP() << "the call straddled midnight";
    EXPECT_LE(from, logged);
    EXPECT_LE(logged, to);
}

TEST(TraceLog, ReadsTheClockOnTheCallingThread) {
    TempDir dir;
    std::thread::id readOn;
    TraceLog log(dir.path(), [&] {
        readOn = std::this_thread::get_id();
        return kNoon;
    });
    log.log("who asks the time");
    log.flush();
    EXPECT_EQ(readOn, std::this_thread::get_id());
}

TEST(TraceLog, FirstRunCreatesTheFolderAndAFileWithJustTheLine) {
    TempDir dir;
    const fs::path folder = dir / "state" / "Quillory" / "Logs";
    TraceLog log(folder, fixedAt(kNoon));
    log.log("first");
    log.flush();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(readFile(folder / kFile), "12:00:00.000 first\n");
    EXPECT_FALSE(fs::exists(folder / kOldFile));
}

TEST(TraceLog, RotatesAFileOverAMillionBytesAtTheFirstLine) {
    struct Case {
        std::size_t size;
        bool rotates;
    };
    for (const auto [size, rotates] : {Case{1'000'001, true}, Case{1'000'000, false}}) {
        TempDir dir;
        const std::string previous(size, 'x');
        writeFile(dir / kFile, previous);
        writeFile(dir / kOldFile, "an earlier generation\n");
        {
            TraceLog log(dir.path(), fixedAt(kNoon));
            log.log("new");
            log.flush();
        }
        const std::string line = "12:00:00.000 new\n";
        EXPECT_EQ(readFile(dir / kFile), rotates ? line : previous + line) << size;
        EXPECT_EQ(readFile(dir / kOldFile), rotates ? previous : "an earlier generation\n") << size;
    }
}

TEST(TraceLog, AFileThatOutgrowsTheLimitDuringARunKeepsGrowingUntilTheNextRun) {
    TempDir dir;
    const std::string previous(999'990, 'x');
    writeFile(dir / kFile, previous);
    const std::string line = "12:00:00.000 growing\n";
    {
        TraceLog run(dir.path(), fixedAt(kNoon));
        for (int i = 0; i < 10; ++i) run.log("growing");
        run.flush();
    }
    std::string grown = previous;
    for (int i = 0; i < 10; ++i) grown += line;
    ASSERT_GT(grown.size(), TraceLog::kRotateAboveBytes);
    EXPECT_EQ(readFile(dir / kFile), grown);
    EXPECT_FALSE(fs::exists(dir / kOldFile));

    TraceLog nextRun(dir.path(), fixedAt(kNoon));
    nextRun.log("next run");
    nextRun.flush();
    EXPECT_EQ(readFile(dir / kOldFile), grown);
    EXPECT_EQ(readFile(dir / kFile), "12:00:00.000 next run\n");
}

TEST(TraceLog, FolderRemovedDuringTheRunDropsLinesUntilTheNextRun) {
    TempDir dir;
    const fs::path folder = dir / "Logs";
    {
        TraceLog run(folder, fixedAt(kNoon));
        run.log("before");
        run.flush();
        fs::remove_all(folder);
        run.log("after");
        run.log("and after");
        run.flush();
        EXPECT_FALSE(fs::exists(folder));
    }
    TraceLog nextRun(folder, fixedAt(kNoon));
    nextRun.log("next run");
    nextRun.flush();
    EXPECT_EQ(readFile(folder / kFile), "12:00:00.000 next run\n");
}

TEST(TraceLog, ManyThreadsGiveWholeLinesInEachThreadsOrder) {
    constexpr int threads = 8, linesEach = 400;
    const std::string padding(80, 'x');
    TempDir dir;
    TraceLog log(dir.path());
    std::latch start(threads);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < linesEach; ++i)
                log.log("thread " + std::to_string(t) + " line " + std::to_string(i) + " " + padding);
        });
    for (std::thread& writer : writers) writer.join();
    log.flush();

    const std::regex shape(R"(\d{2}:\d{2}:\d{2}\.\d{3} thread (\d+) line (\d+) x{80})");
    std::vector<int> next(threads, 0);
    std::istringstream lines(readFile(dir / kFile));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(line, parts, shape)) << line;
        const int thread = std::stoi(parts[1]);
        EXPECT_EQ(std::stoi(parts[2]), next[thread]++) << line;
    }
    EXPECT_EQ(count, threads * linesEach);
}

namespace {
// Runs in a process of its own: the process-wide log is fixed by the first call of a process.
[[noreturn]] void logThroughTheProcessWideLogThenExit() {
    TempDir state;
    setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    Trace::log("trace: process-wide");
    Trace::flush();
    const bool written = isLineOf(readFile(state / "Quillory" / "Logs" / kFile), "trace: process-wide");
    fs::remove_all(state.path());
    // Left in the queue on purpose: exit must neither wait for it nor trip over the worker.
    Trace::log("trace: still queued at exit");
    std::exit(written ? 0 : 1);
}
}

TEST(TraceDeathTest, ProcessWideLogWritesIntoTheLogsFolderAndExitDoesNotWait) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(logThroughTheProcessWideLogThenExit(), testing::ExitedWithCode(0), "");
}
