// The Popular tab strip on its own, at the widths a sheet may give it: tabs that share the strip
// only while each keeps its padding, a strip that scrolls sideways (also under a plain mouse wheel)
// otherwise, and a switch between the two when the width changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <numeric>

#include "Sheet/ui/PopularTabs.h"
#include "Sheet/ui/SheetStyle.h"
#include "TabsCheck.h"

namespace {
struct Group {
    const char* name;
    int count;
};

PopularTabs::MakeTabs tabsOf(std::vector<Group> groups, int chosen) {
    return [groups, chosen](bool fill) {
        std::vector<TextTab*> made;
        for (std::size_t i = 0; i < groups.size(); ++i)
            made.push_back(new TextTab(QString::fromUtf8(groups[i].name), groups[i].count, static_cast<int>(i) == chosen, fill));
        return made;
    };
}

// The width every tab needs at its padding, side by side, with the strip's inset.
int needed(const std::vector<Group>& groups, int chosen) {
    int sum = 2 * PopularTabs::kInset;
    for (auto* tab : tabsOf(groups, chosen)(false)) {
        sum += tab->paddedWidth();
        delete tab;
    }
    return sum;
}

void save(QWidget& widget, const QString& name) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(SheetStyle::background());
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    QDir().mkpath(QStringLiteral(QUILLORY_SHEET_RENDERS));
    image.save(QStringLiteral(QUILLORY_SHEET_RENDERS "/") + name + QStringLiteral("@2x.png"));
}

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

const std::vector<Group> kFew = {{"All", 24}, {"Cute", 1}, {"Food", 7}, {"Spooky", 4}};
const std::vector<Group> kMany = {{"All", 24}, {"Cute", 1},    {"Food", 7},    {"Spooky", 4}, {"Animals", 5},
                                  {"Weather", 2}, {"Space", 3}, {"Plants", 1}, {"Sports", 1}};
}  // namespace

TEST(PopularTabs, AtEveryWidthTheTabsKeepApartAndCanAllBeSeen) {
    struct Case { const char* name; std::vector<Group> groups; int width; };
    for (const auto& [name, groups, width] : {Case{"few-small", kFew, 150}, Case{"few-normal", kFew, 308},
                                              Case{"many-small", kMany, 150}, Case{"many-normal", kMany, 308},
                                              Case{"many-wide", kMany, 640}}) {
        PopularTabs strip(tabsOf(groups, 2), width);
        strip.resize(width, strip.height());
        strip.show();
        settle();
        EXPECT_EQ(tabsFault(strip), "") << name;
        EXPECT_EQ(strip.scrolls(), needed(groups, 2) > width) << name << ": the tabs share the strip exactly when they fit";
        save(strip, QStringLiteral("popular-tabs-") + QString::fromUtf8(name));
    }
}

TEST(PopularTabs, TheStripFollowsItsWidthAndCentresTheChosenTab) {
    const int fits = needed(kFew, 3);
    PopularTabs strip(tabsOf(kFew, 3), fits);
    strip.resize(fits, strip.height());
    strip.show();
    settle();
    EXPECT_FALSE(strip.scrolls()) << "the tabs fit exactly at their padding";

    strip.resize(fits - 1, strip.height());
    settle();
    ASSERT_TRUE(strip.scrolls()) << "one point less and they no longer share it";
    EXPECT_EQ(tabsFault(strip), "");
    const TextTab* chosen = strip.tabs()[3];
    const int centre = chosen->mapTo(strip.strip()->viewport(), QPoint(chosen->width() / 2, 0)).x();
    const int room = strip.strip()->viewport()->width();
    // The last tab cannot pass the centre: the strip stops at its end.
    EXPECT_EQ(strip.strip()->horizontalScrollBar()->value(), strip.strip()->horizontalScrollBar()->maximum());
    EXPECT_GE(centre, room / 2);

    strip.resize(fits + 40, strip.height());
    settle();
    EXPECT_FALSE(strip.scrolls());
    EXPECT_EQ(tabsFault(strip), "");
}

TEST(PopularTabs, AMouseWheelScrollsTheStripSidewaysUntilItsEnd) {
    PopularTabs strip(tabsOf(kMany, 0), 150);
    strip.resize(150, strip.height());
    strip.show();
    settle();
    ASSERT_TRUE(strip.scrolls());
    QWidget* viewport = strip.strip()->viewport();
    QScrollBar* bar = strip.strip()->horizontalScrollBar();
    ASSERT_EQ(bar->value(), 0) << "All is chosen: the strip starts at its beginning";
    const auto turn = [&](int delta) {
        QWheelEvent wheel(QPointF(20, 10), viewport->mapToGlobal(QPointF(20, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        return wheel.isAccepted();
    };
    EXPECT_FALSE(turn(120)) << "at the start, turning back goes on to the page";
    EXPECT_EQ(bar->value(), 0);
    turn(-120);
    EXPECT_GT(bar->value(), 0) << "turning the wheel down moves the tabs to the left";
    for (int i = 0; i < 50 && bar->value() < bar->maximum(); ++i) turn(-120);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(turn(-120)) << "at the end, the turn goes on to the page";
}
