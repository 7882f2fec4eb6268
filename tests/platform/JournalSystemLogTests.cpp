#include "platform/linux/JournalSystemLog.h"

#include "Base/core/SystemLog.h"

#include <gtest/gtest.h>

TEST(JournalSystemLog, InstallRoutesLinesToStandardError) {
    testing::internal::CaptureStderr();
    JournalSystemLog::install();
    SystemLog::write("Quillory: journal test line");
    SystemLog::setSink({});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quillory: journal test line\n");
}
