#include <gtest/gtest.h>

#include "Api/core/ApiError.h"
#include "Api/services/StagingAccess.h"
#include "platform/testing/FakeClock.h"

namespace {
ApiError refusal(int status, std::string code) { return ApiError(status, std::move(code), "Your tester pass ran out."); }
}

TEST(StagingAccess, NoticeShowsForStagingRefusalsAtMostEveryTenMinutes) {
    FakeClock clock(Clock::WallTime{});
    std::vector<std::pair<std::string, std::string>> shown;
    StagingAccess::setToast([&shown](const QString& title, const QString& detail, const QString& symbol, int seconds) {
        shown.emplace_back(title.toStdString(), detail.toStdString());
        EXPECT_EQ(symbol, "exclamationmark.lock");
        EXPECT_EQ(seconds, 8);
    });
    using namespace std::chrono_literals;
    struct Step {
        Clock::Duration wait;
        ApiError error;
        bool shows;
    };
    for (const auto& [i, step] : {
             std::pair{0, Step{0s, refusal(403, "tester_token_revoked"), false}},
             std::pair{1, Step{0s, refusal(401, "some_other_code"), false}},
             std::pair{2, Step{0s, refusal(401, "tester_token_revoked"), true}},
             std::pair{3, Step{599s, refusal(429, "tester_spent"), false}},
             std::pair{4, Step{1s, refusal(401, "staging_legacy_ended"), true}},
             std::pair{5, Step{600s, refusal(401, "tester_token_expired"), true}},
         }) {
        clock.advance(step.wait);
        const auto before = shown.size();
        StagingAccess::notice(step.error, clock);
        EXPECT_EQ(shown.size() - before, step.shows ? 1u : 0u) << "step " << i;
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], (std::pair<std::string, std::string>{"This test build can't reach Quillory",
                                                             "Your tester pass ran out."}));
    StagingAccess::setToast({});
}
