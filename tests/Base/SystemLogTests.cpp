#include "Base/core/SystemLog.h"

#include <gtest/gtest.h>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {
class SystemLogTest : public testing::Test {
protected:
    void SetUp() override {
        SystemLog::setSink([this](std::string_view line) { recorded.emplace_back(line); });
    }
    void TearDown() override { SystemLog::setSink({}); }

    // Deliberately not thread-safe: the log must call its sink one line at a time.
    std::vector<std::string> recorded;
};
}

TEST_F(SystemLogTest, SinkReceivesEachLineAsWritten) {
    const std::vector<std::string> lines = {"Quillory: opened by quillory://claim/…", "", "two\nlines"};
    for (const std::string& line : lines) SystemLog::write(line);
    EXPECT_EQ(recorded, lines);
}

TEST_F(SystemLogTest, EmptySinkRestoresStandardError) {
    SystemLog::setSink({});
    testing::internal::CaptureStderr();
    SystemLog::write("Quillory: let go of a sticker");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quillory: let go of a sticker\n");
    EXPECT_TRUE(recorded.empty());
}

TEST_F(SystemLogTest, ThrowingSinkLosesTheLineQuietly) {
    SystemLog::setSink([](std::string_view) { throw std::runtime_error("journal gone"); });
    EXPECT_NO_THROW(SystemLog::write("Quillory: lost"));
}

TEST_F(SystemLogTest, ConcurrentWritesArriveWholeAndInEachThreadsOrder) {
    constexpr int threads = 8, linesEach = 1000;
    std::latch start(threads);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < linesEach; ++i) SystemLog::write(std::to_string(t) + " " + std::to_string(i));
        });
    for (std::thread& writer : writers) writer.join();

    ASSERT_EQ(recorded.size(), std::size_t{threads * linesEach});
    std::vector<int> next(threads, 0);
    for (const std::string& line : recorded) {
        const std::size_t space = line.find(' ');
        const int thread = std::stoi(line.substr(0, space));
        EXPECT_EQ(std::stoi(line.substr(space + 1)), next[thread]++) << line;
    }
}
