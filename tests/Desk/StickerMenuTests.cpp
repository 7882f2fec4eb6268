// The right-click menu of a sticker on the desk: its items per kind of sticker, the Size checks and
// the actions.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>

#include "StickerViewSupport.h"

namespace {
// The menu as lines: "-" for a separator, "(text)" for an information line, "text" for an action.
QStringList shape(QMenu& menu) {
    QStringList out;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) out << "-";
        else if (!action->isEnabled()) out << "(" + action->text() + ")";
        else out << action->text();
    }
    return out;
}

QAction* item(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text) return action;
    return nullptr;
}

using StickerMenuTest = StickerViewFixture;

TEST_F(StickerMenuTest, ItemsFollowTheKindOfSticker) {
    auto& window = panel({300, 300}, 150, 2, {500, 400}, QUrl("https://Shop.Example/p"));
    const Sticker base = window.sticker();
    struct Case { const char* name; std::function<void(Sticker&)> make; QStringList items; };
    const QStringList tail{"-", "Size", "-", "Peel Off"};
    for (const auto& [name, make, items] : {
             Case{"a link", [](Sticker&) {}, QStringList{"Open shop.example"} + tail},
             Case{"no link", [](Sticker& s) { s.givenLink.reset(); }, tail.mid(1)},
             Case{"a refused link", [](Sticker& s) { s.givenLink = QUrl("javascript:alert(1)"); }, tail.mid(1)},
             Case{"a fan sticker", [](Sticker& s) { s.fan = "Kite Co"; s.givenLink.reset(); },
                  QStringList{"(Fan sticker · not made or endorsed by Kite Co)"} + tail},
             Case{"fan and season share a separator",
                  [](Sticker& s) { s.fan = "Kite Co"; s.season = SeasonMark{"s1", "Winter", 4}; },
                  QStringList{"(Fan sticker · not made or endorsed by Kite Co)", "(Winter · No. 4)", "-",
                              "Open shop.example"} + tail},
             Case{"edition and seller",
                  [](Sticker& s) { s.edition = EditionMark{3, 50, false}; s.seller = SellerMark{"Kite Co", "kite.example", {}}; },
                  QStringList{"(No. 3 of 50)", "(From Kite Co · kite.example)", "-", "Open shop.example"} + tail},
             Case{"a living sticker with a season",
                  [](Sticker& s) { s.live = "cat"; s.season = SeasonMark{"s1", "Winter", std::nullopt}; },
                  QStringList{"(Winter · Limited edition)"} + tail},
             Case{"a kitchen combo",
                  [](Sticker& s) { s.kitchen = KitchenMark{KitchenMark::Kind::combo, "r1", 2}; },
                  QStringList{"(Combo · No. 2 to find this)"} + tail},
         }) {
        SCOPED_TRACE(name);
        Sticker sticker = base;
        make(sticker);
        window.setSticker(sticker);
        auto menu = window.view().contextMenu();
        EXPECT_EQ(shape(*menu), items) << shape(*menu).join(" | ").toStdString();
    }
}

TEST_F(StickerMenuTest, SizeChecksTheSizesTheArtMatches) {
    struct Case { QSize pixels; double longSide; QStringList checked; };
    for (const auto& [pixels, longSide, checked] : {
             Case{{300, 300}, 151, {"Medium"}},
             Case{{300, 300}, 180, {}},
             Case{{300, 220}, 150, {"Small", "Medium"}},
             Case{{300, 300}, 210, {"Large"}},
         }) {
        auto& window = panel(pixels, longSide, 2);
        auto menu = window.view().contextMenu();
        QAction* size = item(*menu, "Size");
        ASSERT_TRUE(size && size->menu());
        QStringList on, all;
        for (QAction* choice : size->menu()->actions()) {
            all << choice->text();
            if (choice->isChecked()) on << choice->text();
        }
        EXPECT_EQ(all, (QStringList{"Small", "Medium", "Large"}));
        EXPECT_EQ(on, checked) << longSide;
    }
}

TEST_F(StickerMenuTest, ActionsResizePeelAndOpenThroughTheOpener) {
    auto& window = panel({300, 300}, 150, 2, {500, 400}, QUrl("https://shop.example/p"));
    auto menu = window.view().contextMenu();
    QAction* size = item(*menu, "Size");
    ASSERT_TRUE(size && size->menu());
    size->menu()->actions().at(2)->trigger();
    EXPECT_EQ(delegate.resized, std::vector<double>{210});

    item(*menu, "Open shop.example")->trigger();
    EXPECT_EQ(opened, std::vector{window.sticker().id});

    item(*menu, "Peel Off")->trigger();
    EXPECT_EQ(window.view().mode(), StickerMode::peelingOff);
    EXPECT_EQ(haptics, std::vector{HapticPattern::levelChange});
}

TEST_F(StickerMenuTest, ARightClickOnABusyStickerShowsNoMenuAndOneOnARestingStickerDropsThePendingOpen) {
    QApplication::setDoubleClickInterval(60);
    auto& window = panel({300, 300}, 150, 2, {500, 400}, QUrl("https://shop.example/p"));
    auto& view = window.view();
    view.press(mouse, 10);
    view.release(mouse, 10.1);
    ASSERT_TRUE(view.hasPendingOpen());
    view.rightClicked({500, 400});
    EXPECT_FALSE(view.hasPendingOpen()) << "the right click cancels the waiting open";
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr);
    shown->close();
    clock.advance(Clock::Duration(100));
    EXPECT_TRUE(opened.empty());

    view.press(mouse, 20);
    view.drag({560, 400});
    ASSERT_EQ(view.mode(), StickerMode::dragging);
    view.rightClicked({560, 400});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}
}
