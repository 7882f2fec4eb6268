#include "Shell/ui/SheetPopover.h"
#include "Shell/ui/SheetHost.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {
const QRect kScreen(0, 0, 1440, 900);
const QSize kSheet(340, 500);

TEST(SheetPopover, SitsBesideTheIconOrThePointerAndStaysOnTheScreen) {
    struct Case { const char* name; QRect anchor; QPoint pointer; QPoint at; };
    const Case cases[] = {
        // 4 px under the icon, centred on it, pushed back from the right edge
        {"icon in a top panel, at the right", {1416, 0, 24, 24}, {}, {1100, 28}},
        {"icon in a top panel, in the middle", {700, 0, 24, 24}, {}, {541, 28}},
        // no room below: above the icon
        {"icon in a bottom panel", {700, 876, 24, 24}, {}, {541, 372}},
        // the tray gives no geometry: at the pointer
        {"no icon, pointer at the left", {}, {20, 100}, {0, 104}},
        {"no icon, pointer near the bottom", {}, {800, 850}, {630, 346}},
    };
    for (const auto& c : cases) EXPECT_EQ(SheetPopover::placement(kSheet, c.anchor, c.pointer, kScreen), c.at) << c.name;
}

TEST(SheetPopover, RoomIsTheLargerFreeSideOfTheIcon) {
    struct Case { const char* name; QRect anchor; QPoint pointer; int room; };
    const Case cases[] = {
        {"top panel", {1416, 0, 24, 24}, {}, 900 - 24 - 4},
        {"bottom panel", {700, 876, 24, 24}, {}, 876 - 4},
        {"no icon, pointer in the middle", {}, {700, 450}, 450 - 4},
        {"no icon, pointer at the very top", {}, {700, 0}, 899 - 4},
    };
    for (const auto& c : cases) EXPECT_EQ(SheetPopover::room(c.anchor, c.pointer, kScreen), c.room) << c.name;
}

// A sheet that asks for more height than any screen has.
class TallSheet : public QWidget {
public:
    QSize sizeHint() const override { return {340, 5000}; }
    QSize minimumSizeHint() const override { return {340, 100}; }
};

TEST(SheetPopover, ATallSheetIsCutToTheRoomOfItsScreen) {
    SheetPopover popover;
    popover.setContent(std::make_unique<TallSheet>());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect icon(area.right() - 24, area.top(), 24, 24);
    popover.open(icon, {});
    ASSERT_TRUE(popover.shown());
    EXPECT_LE(popover.height(), SheetPopover::room(icon, {}, area));
    EXPECT_GE(popover.y(), icon.bottom());
    EXPECT_TRUE(area.contains(popover.geometry())) << "the whole sheet is on the screen";
    popover.close();
}

TEST(SheetPopover, EscapeAndClicksInOtherWindowsAskToClose) {
    SheetPopover popover;
    popover.setContent(std::make_unique<QWidget>());
    QWidget other;
    other.show();
    popover.open({}, {100, 100});
    popover.watchOutsideClicks();
    QSignalSpy asked(&popover, &SheetPopover::closeRequested);

    const QPointF inside(5, 5);
    QMouseEvent onSheet(QEvent::MouseButtonPress, inside, popover.mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&popover, &onSheet);
    EXPECT_EQ(asked.count(), 0) << "a click on the sheet itself keeps it open";

    QMouseEvent onOther(QEvent::MouseButtonPress, inside, other.mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&other, &onOther);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.takeFirst().at(0).toString(), QStringLiteral("local click"));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&popover, &escape);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.takeFirst().at(0).toString(), QStringLiteral("escape"));

    // Once closed, the watch is off: clicks elsewhere are nobody's business.
    popover.close();
    EXPECT_FALSE(popover.watchingClicks());
    QApplication::sendEvent(&other, &onOther);
    EXPECT_EQ(asked.count(), 0);
}
}

// The launch gives the popover the sheet's place only; the sheet is made when the popover first
// opens, in time for the popover to take its size there, and never again.
TEST(SheetHost, MakesTheSheetWhenThePopoverFirstOpens) {
    SheetPopover popover;
    int made = 0;
    popover.setContent(std::make_unique<SheetHost>(popover, [&made]() -> std::unique_ptr<QWidget> {
        ++made;
        auto sheet = std::make_unique<QWidget>();
        sheet->setFixedSize(kSheet);
        return sheet;
    }));
    auto* host = qobject_cast<SheetHost*>(popover.content());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(made, 0) << "nothing of the sheet is made before it opens";
    EXPECT_FALSE(host->made());

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect icon(area.right() - 24, area.top(), 24, 24);
    popover.open(icon, {});
    EXPECT_EQ(made, 1);
    EXPECT_EQ(popover.size(), kSheet) << "the first opening already has the sheet's size";
    ASSERT_NE(host->sheet(), nullptr);
    EXPECT_TRUE(host->sheet()->isVisible());
    popover.close();

    popover.open(icon, {});
    EXPECT_EQ(made, 1) << "one sheet for the life of the popover";
    popover.close();
}
