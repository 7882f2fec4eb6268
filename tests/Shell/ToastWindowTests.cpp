#include "Market/ui/ToastWindow.h"
#include "platform/testing/FakeClock.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {
TEST(ToastWindow, ShowsForItsSecondsAndANewToastReplacesIt) {
    FakeClock clock(std::chrono::system_clock::now());
    ToastWindow::install(clock);
    Toast::show(QStringLiteral("Added"), std::nullopt, QStringLiteral("plus.circle"), 1.8);
    ToastWindow* window = ToastWindow::installed();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), QStringLiteral("Added"));
    clock.advance(std::chrono::milliseconds(1000));
    Toast::show(QStringLiteral("Couldn't get that sticker"), QStringLiteral("Check your connection."),
                QStringLiteral("wifi.exclamationmark"), 1.8);
    EXPECT_EQ(window->detail(), QStringLiteral("Check your connection."));
    clock.advance(std::chrono::milliseconds(1000));   // the first toast's end passes; the second stays
    EXPECT_TRUE(window->isVisible());
    clock.advance(std::chrono::milliseconds(800));
    EXPECT_FALSE(window->isVisible());
    Toast::setPresenter({});
}

TEST(ToastWindow, AClickRunsTheActionOnlyWhenThereIsOne) {
    FakeClock clock(std::chrono::system_clock::now());
    ToastWindow window(clock);
    int clicks = 0;
    window.present({QStringLiteral("No action"), std::nullopt, QStringLiteral("link"), 3, {}});
    QTest::mouseClick(&window, Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    window.present({QStringLiteral("Open"), std::nullopt, QStringLiteral("link"), 3, [&clicks] { ++clicks; }});
    QTest::mouseClick(&window, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(window.isVisible());
}
}
