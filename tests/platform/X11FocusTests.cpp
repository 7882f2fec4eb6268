// The focus watch and the front application on a real X server: the keyboard moving to another
// client's window is told, moving between the application's own windows is not; the active window's
// application is named. Run through with-x11; elsewhere only the WM_CLASS reading runs.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "platform/linux/X11Ewmh.h"
#include "platform/linux/X11FocusWatch.h"
#include "platform/linux/X11FrontApplication.h"

namespace {
class X11FocusWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X display (run through tests/platform/with-x11)";
        x11 = X11Ewmh::connect();
        ASSERT_TRUE(x11);
    }

    std::unique_ptr<QWidget> showWindow(QRect geometry) {
        auto window = std::make_unique<QWidget>();
        window->setGeometry(geometry);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // Straight to the server, past the window manager's rules on who may take the focus.
    void focus(xcb_connection_t* connection, xcb_window_t window) {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
    xcb_window_t focused() const {
        X11Reply<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
        return reply ? reply->focus : XCB_NONE;
    }

    std::unique_ptr<X11Ewmh> x11;
};

TEST_F(X11FocusWatchTest, TellsOnlyWhenTheKeysGoToAnotherApplication) {
    auto sheet = showWindow({100, 100, 200, 200});
    auto ours = showWindow({400, 100, 200, 200});
    const auto sheetId = static_cast<xcb_window_t>(sheet->winId());
    const auto oursId = static_cast<xcb_window_t>(ours->winId());
    focus(x11->connection(), sheetId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isActiveWindow(); }));

    X11FocusWatch watch;
    int left = 0;
    watch.watch(sheet->winId(), [&] { ++left; });

    // To another of our windows: Qt has seen the focus arrive there, and the check queued by the
    // focus leaving the sheet has run.
    focus(x11->connection(), oursId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ours->isActiveWindow(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(left, 0);

    focus(x11->connection(), sheetId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isActiveWindow(); }));

    // To a window of another client.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    const xcb_window_t foreign = xcb_generate_id(other);
    xcb_create_window(other, XCB_COPY_FROM_PARENT, foreign, screen->root, 700, 400, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(other, foreign);
    xcb_flush(other);
    const auto viewable = [&] {
        X11Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(other, xcb_get_window_attributes(other, foreign), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    };
    ASSERT_TRUE(QTest::qWaitFor(viewable));
    focus(other, foreign);
    EXPECT_TRUE(QTest::qWaitFor([&] { return left == 1; }));
    EXPECT_EQ(focused(), foreign);

    // A stopped watch tells nothing.
    focus(x11->connection(), sheetId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isActiveWindow(); }));
    watch.watch(0, {});
    focus(other, foreign);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isActiveWindow(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(left, 1);
    xcb_disconnect(other);
}
}

namespace {
TEST(X11FrontApplication, NameIsTheClassPartOfWmClass) {
    using namespace std::string_view_literals;
    struct Case { std::string_view wmClass; std::optional<std::string> name; };
    const Case cases[] = {
        {"firefox\0Firefox\0"sv, "Firefox"},
        {"quillory\0Quillory"sv, "Quillory"},   // the last NUL missing
        {"xterm\0\0"sv, "xterm"},                // no class: the instance
        {"xterm"sv, "xterm"},
        {"\0\0"sv, std::nullopt},
        {""sv, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(X11FrontApplication::nameInClass(c.wmClass), c.name) << c.wmClass;
}

TEST(X11FrontApplication, NamesTheApplicationOfTheActiveWindow) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display (run through tests/platform/with-x11)";
    QWidget window;
    window.setGeometry(100, 100, 200, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    const X11FrontApplication front;
    // openbox marks the window active once it has given it the focus.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const auto name = front.name();
        return name && QString::fromStdString(*name).contains(QLatin1String("x11_tests"), Qt::CaseInsensitive);
    })) << front.name().value_or("(none)");
}
}
