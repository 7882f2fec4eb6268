// The sheet takes the keyboard on a real X display with a window manager: the pointer moving over it
// while another window is active makes it the active window, and a claim on an active sheet asks the
// window manager for nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "Sheet/ui/SheetFocus.h"

namespace {
bool xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    // The app keeps handling its events while the tool moves the pointer.
    if (!QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 10000)) return false;
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// A stand-in for the sheet in its popover: a frameless window with a control inside, watched by the
// same hover claim the sheet installs.
struct FakeSheet {
    QWidget window;
    QPushButton* control;
    FakeSheet() {
        window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        auto* column = new QVBoxLayout(&window);
        control = new QPushButton(QStringLiteral("Create Sticker"));
        column->addWidget(control);
        window.setGeometry(700, 200, 340, 300);
        new ClaimKeyOnHover(window);
    }
};
}

class SheetFocusX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
        if (QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) != 0) GTEST_SKIP() << "needs xdotool";
    }
};

TEST_F(SheetFocusX11, ThePointerOverTheSheetTakesTheKeyboardFromAnotherWindow) {
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.setGeometry(100, 200, 300, 300);
    other.show();
    FakeSheet sheet;
    sheet.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet.window));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("200"), QStringLiteral("300")}));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 5000)) << "the window manager gave the other window the keyboard";
    ASSERT_FALSE(sheet.window.isActiveWindow());

    const int before = SheetFocus::asked();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("870"), QStringLiteral("350")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.window.isActiveWindow(); }, 5000)) << "the sheet has the keyboard";
    EXPECT_GT(SheetFocus::asked(), before);
    EXPECT_FALSE(SheetFocus::claim(&sheet.window)) << "nothing left to do";

    // The first click already lands on the control under the pointer.
    bool clicked = false;
    QObject::connect(sheet.control, &QPushButton::clicked, [&clicked] { clicked = true; });
    const QPoint centre = sheet.control->mapToGlobal(sheet.control->rect().center());
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())}));
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked; }, 5000));
}
