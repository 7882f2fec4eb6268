// The sheet offscreen: its states rendered at scale 1 and 2 with pixel checks of the layout, the
// cells' press, drag and release, page navigation and its resets, Your Stickers under its chips, the
// remove alert's buttons, and pictures whose art cannot be read.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <set>

#include "Base/core/UserDefaults.h"
#include "Desk/core/Placements.h"
#include "Desk/services/ArtCache.h"
#include "Desk/services/Desktop.h"
#include "Sheet/services/SheetNav.h"
#include "Sheet/services/SheetThumbs.h"
#include "Sheet/ui/PopularMosaic.h"
#include "Sheet/ui/PopularTabs.h"
#include "Sheet/ui/SearchField.h"
#include "Sheet/ui/SheetCell.h"
#include "Sheet/ui/SheetFocus.h"
#include "Sheet/ui/SheetStyle.h"
#include "Sheet/ui/SheetText.h"
#include "Sheet/ui/SheetView.h"
#include "Sheet/ui/Shimmer.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/FixedScreens.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "TabsCheck.h"

namespace {
const std::string kDisplay = "11111111-1111-4111-8111-111111111111";

QImage disc(QColor colour) {
    QImage art(96, 96, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(8, 8, 80, 80));
    return art;
}

Sticker sticker(const std::string& id, const std::string& title, QImage art = disc(QColor(240, 120, 40))) {
    return Sticker(id, id, title, "gloss", std::nullopt, std::move(art));
}

// A wide test: the sheet on a desktop store with starters, some of them placed, and a Popular pack.
class SheetViewTest : public ::testing::Test {
protected:
    SheetViewTest()
        : dataHome_("XDG_DATA_HOME", (temp_.path() / "data").string()),
          defaults_(temp_.path() / "config", "test"),
          clock_(std::chrono::system_clock::now()),
          screens_({DeskDisplay{kDisplay, {0, 0, 1440, 900}, 1, "Built-in Display"}}, {500, 400}) {}

    void start(std::vector<Sticker> starters, std::vector<std::string> placed = {}, std::vector<Sticker> popular = {}) {
        std::vector<Placement> placements;
        int n = 1;
        for (const auto& id : placed) {
            char pid[40];
            std::snprintf(pid, sizeof pid, "AAAAAAAA-0000-4000-8000-%012d", n++);
            placements.push_back({pid, id, kDisplay, 300, 200, 150, 0});
        }
        PlacementStore::save(placements);
        Desktop::Services services{screens_, [](auto&&...) { return std::unique_ptr<StickerWindow>(); }, art_, defaults_, clock_};
        services.toast = [this](const QString& title, const QString&, double, const QString&, std::function<void()>) {
            calls_.push_back("toast " + title.toStdString());
        };
        desktop_ = std::make_unique<Desktop>(std::move(starters), PopularBoard(popular), false, services);
        thumbs_ = std::make_unique<SheetThumbs>(clock_, desktop_->popular());
        room_ = std::make_unique<SheetRoom>(std::vector<std::string>{}, 900);
        SheetActions actions;
        actions.dragOut = [this](const Sticker& s) { calls_.push_back("dragOut " + s.id); };
        actions.dragOutPopular = [this](const PopularEntry& e) { calls_.push_back("dragOutPopular " + e.id); };
        actions.release = [this](bool moved) { calls_.push_back(moved ? "release moved" : "release"); };
        actions.quit = [this] { calls_.push_back("quit"); };
        actions.make = [this] { calls_.push_back("make"); };
        view_ = std::make_unique<SheetView>(SheetView::Models{*desktop_, *thumbs_, nav_, *room_, defaults_, clock_}, actions);
        view_->show();
        settle();
    }

    // A new sheet over the same models, with some of its inputs changed.
    void remake(const std::function<void(SheetView::Models&)>& change) {
        view_.reset();
        SheetView::Models models{*desktop_, *thumbs_, nav_, *room_, defaults_, clock_};
        change(models);
        view_ = std::make_unique<SheetView>(models, SheetActions{});
        view_->show();
        settle();
    }

    // Lets every picture arrive and the sheet lay itself out.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            for (auto* cell : view_->cells()) cell->repaint();   // asks for the pictures in view
            thumbs_->finish();
        }
        view_->adjustSize();
    }

    QImage render(double scale, const std::string& name) {
        settle();
        QImage image((QSizeF(view_->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        view_->render(&image);
        const QString dir = QStringLiteral(QUILLORY_SHEET_RENDERS);
        QDir().mkpath(dir);
        image.save(dir + QStringLiteral("/%1@%2x.png").arg(QString::fromStdString(name)).arg(scale));
        return image;
    }

    SheetCell* cell(const std::string& name) {
        for (auto* c : view_->cells())
            if (c->objectName().toStdString() == name) return c;
        return nullptr;
    }

    // How far the pixels of a rectangle of the sheet (in points) stand from the sheet's background.
    double ink(const QImage& image, QRectF box) {
        const double s = image.devicePixelRatio();
        const QColor bg(40, 40, 44);
        double sum = 0;
        int count = 0;
        for (int y = static_cast<int>(box.top() * s); y < static_cast<int>(box.bottom() * s); ++y)
            for (int x = static_cast<int>(box.left() * s); x < static_cast<int>(box.right() * s); ++x) {
                const QColor c = image.pixelColor(x, y);
                sum += std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue());
                ++count;
            }
        return count ? sum / count : 0;
    }

    QRectF pictureBox(SheetCell* c) {
        const QPoint at = c->mapTo(view_.get(), QPoint(0, 0));
        return QRectF(at.x(), at.y(), c->width(), 72);
    }

    void press(SheetCell* c, QPointF at) {
        QMouseEvent e(QEvent::MouseButtonPress, at, c->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(c, &e);
    }
    void drag(SheetCell* c, QPointF at) {
        QMouseEvent e(QEvent::MouseMove, at, c->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(c, &e);
    }
    void lift(SheetCell* c, QPointF at) {
        QMouseEvent e(QEvent::MouseButtonRelease, at, c->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(c, &e);
    }

    TempDir temp_;
    ScopedEnv dataHome_;
    UserDefaults defaults_;
    FakeClock clock_;
    FixedScreens screens_;
    ArtCache art_;
    SheetNav nav_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<SheetThumbs> thumbs_;
    std::unique_ptr<SheetRoom> room_;
    std::unique_ptr<SheetView> view_;
    std::vector<std::string> calls_;
};

std::vector<Sticker> manyStickers(int n) {
    std::vector<Sticker> list;
    const QColor colours[] = {QColor(240, 120, 40), QColor(60, 160, 240), QColor(90, 200, 110), QColor(230, 80, 160)};
    for (int i = 0; i < n; ++i) list.push_back(sticker("st_" + std::to_string(i), "Sticker " + std::to_string(i), disc(colours[i % 4])));
    return list;
}

std::vector<Sticker> pack() {
    std::vector<Sticker> list;
    const char* names[] = {"Rubber Duck", "Avocado", "Ghost", "Cactus", "Cloud", "Pizza"};
    const char* groups[] = {"Animals", "Food", "Spooky", "Plants", "Sky", "Food"};
    for (int i = 0; i < 6; ++i) {
        Sticker s = sticker("st_popular_" + std::to_string(i), names[i], disc(QColor(200, 60 + 30 * i, 90)));
        s.group = groups[i];
        list.push_back(s);
    }
    return list;
}
}

TEST_F(SheetViewTest, AFullSheetIs340PointsWideWithCapsuleBodyAndButtonInPlace) {
    start(manyStickers(3), {"st_1"}, pack());
    for (double scale : {1.0, 2.0}) {
        const QImage image = render(scale, "full");
        ASSERT_EQ(image.width(), static_cast<int>(340 * scale));
        const double s = scale;
        // The search capsule sits 16 points under the header, darker than the material.
        const QRect capsule = view_->searchField()->geometry().translated(view_->searchField()->parentWidget()->pos());
        const QColor inCapsule = image.pixelColor(static_cast<int>(capsule.center().x() * s), static_cast<int>(capsule.center().y() * s));
        EXPECT_LT(inCapsule.red(), 32) << "capsule at " << capsule.y();
        EXPECT_EQ(capsule.left(), 16);
        EXPECT_EQ(capsule.width(), 340 - 32);
        EXPECT_EQ(capsule.height(), 30);
        // The Create Sticker button: accent blue across the bottom, 16 points in from the edges.
        const int buttonY = static_cast<int>((view_->height() - 16 - 17) * s);
        const QColor button = image.pixelColor(static_cast<int>(30 * s), buttonY);
        EXPECT_GT(button.blue(), 200);
        EXPECT_LT(button.red(), 60);
        EXPECT_NE(image.pixelColor(static_cast<int>(8 * s), buttonY), button) << "the button is inset 16 points";
    }
    // A cell whose sticker is on the desktop is drawn at reduced opacity.
    const QImage image = render(2, "full");
    SheetCell* placed = cell("sheet.sticker.st_1");
    SheetCell* free = cell("sheet.sticker.st_0");
    ASSERT_TRUE(placed && free);
    EXPECT_TRUE(placed->placed());
    const double placedInk = ink(image, pictureBox(placed)), freeInk = ink(image, pictureBox(free));
    EXPECT_GT(freeInk, 10);
    EXPECT_LT(placedInk, freeInk * 0.5);
}

TEST_F(SheetViewTest, AnEmptySheetSaysHowToStart) {
    start({}, {}, {});
    render(1, "empty");
    render(2, "empty");
    EXPECT_TRUE(view_->cells().empty());
    bool hint = false;
    for (auto* label : view_->findChildren<QLabel*>())
        hint |= label->text().startsWith("Drag a Popular sticker or an emoji onto your desktop");
    EXPECT_TRUE(hint);
}

TEST_F(SheetViewTest, SearchingReplacesTheSectionsAndFindsNothingQuietly) {
    start(manyStickers(5), {}, pack());
    view_->setQuery(" duck ");
    render(1, "searching");
    render(2, "searching");
    std::vector<std::string> found;
    for (auto* c : view_->cells()) found.push_back(c->objectName().toStdString());
    EXPECT_EQ(found, std::vector<std::string>{"sheet.popular.st_popular_0"});

    view_->setQuery(QString(10'000, u'x') + QStringLiteral("👍🏽"));
    EXPECT_TRUE(view_->cells().empty());
    view_->setQuery(QStringLiteral("nothing like it"));
    render(2, "no-results");
    bool said = false;
    for (auto* label : view_->findChildren<QLabel*>()) said |= label->text() == QStringLiteral("No Results for “nothing like it”");
    EXPECT_TRUE(said);
    view_->setQuery(QStringLiteral("   "));
    EXPECT_EQ(view_->cells().size(), 5u + 6u) << "spaces alone do not search";
}

TEST_F(SheetViewTest, ThePopularPageListsTheGroupsInFourColumnsAndGoesBack) {
    start(manyStickers(2), {}, pack());
    view_->findChild<QWidget*>("sheet.popularRow")->findChildren<QPushButton*>().front()->click();
    ASSERT_TRUE(view_->state().page.has_value());
    EXPECT_EQ(view_->state().page->kind, SheetPage::Kind::popular);
    EXPECT_TRUE(view_->state().showAllPopular);
    const QImage image = render(2, "popular-page");
    auto cells = view_->cells();
    ASSERT_EQ(cells.size(), 6u);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(cells[i]->y(), cells[0]->y());
    EXPECT_GT(cells[4]->y(), cells[0]->y());
    EXPECT_GT(cells[1]->x(), cells[0]->x() + cells[0]->width());
    render(1, "popular-page");

    view_->setPopularTab("Food");
    EXPECT_EQ(view_->shownPopular().size(), 2u);
    EXPECT_EQ(view_->findChild<QLabel*>("sheet.popularCaption")->text(), QStringLiteral("Food · free · slap a copy"));
    view_->setPageSearch(QStringLiteral("cloud"));
    EXPECT_EQ(view_->shownPopular().size(), 1u) << "the tab is ignored while searching";
    EXPECT_EQ(view_->findChild<QPushButton*>("sheet.back")->toolTip(), QStringLiteral("Back to the sheet (Ctrl+[)"))
        << "the shortcut as this desktop writes it";
    view_->findChild<QPushButton*>("sheet.back")->click();
    EXPECT_EQ(view_->state().page, std::nullopt);
    EXPECT_EQ(view_->state().popularSearch, "");
    EXPECT_EQ(view_->state().popularTab, "Food") << "the back action keeps the chosen tab";
}

TEST_F(SheetViewTest, ARequestOpensAPageAndAClosedPopoverStartsAfresh) {
    start(manyStickers(4), {}, pack());
    nav_.ask(SheetPage{SheetPage::Kind::mine, std::nullopt});
    EXPECT_EQ(nav_.request(), std::nullopt);
    EXPECT_EQ(view_->state().page, (SheetPage{SheetPage::Kind::mine, std::nullopt}));
    EXPECT_TRUE(view_->searchField()->parentWidget()->isHidden()) << "a page carries its own search";
    view_->setPageSearch(QStringLiteral("Sticker 2"));
    EXPECT_EQ(view_->shown().list.size(), 1u);
    view_->popoverClosed();
    EXPECT_EQ(view_->state().page, std::nullopt);
    EXPECT_EQ(view_->state().search, "");
    EXPECT_FALSE(view_->searchField()->parentWidget()->isHidden());
    room_->update(900);   // opened again
    EXPECT_EQ(view_->state().popularTab, std::nullopt);
}

TEST_F(SheetViewTest, YourStickersUnderEachFilterChip) {
    std::vector<Sticker> stickers = manyStickers(3);
    Sticker smile = sticker("emoji_1f600", "😀");
    smile.emoji = "😀";
    start(stickers, {"st_0"}, pack());
    auto everything = stickers;
    everything.push_back(smile);
    desktop_->setStickers(everything);
    view_->open(SheetPage{SheetPage::Kind::mine, std::nullopt});
    render(2, "your-stickers");
    auto* chipRow = view_->findChild<QScrollArea*>("sheet.chips");
    ASSERT_TRUE(chipRow);
    EXPECT_EQ(chipRow->mapTo(view_.get(), QPoint(0, 0)).x(), 0) << "the chips run to the sheet's edges";
    EXPECT_EQ(chipRow->width(), SheetStyle::kWidth);
    EXPECT_EQ(chipRow->findChild<QWidget*>("trailingFade")->width(), 16);
    EXPECT_EQ(view_->findChildren<QPushButton*>("chip").front()->mapTo(view_.get(), QPoint(0, 0)).x(), SheetStyle::kInset)
        << "and start at rest 16 points in";
    auto ids = [](const std::vector<Sticker>& list) {
        std::vector<std::string> out;
        for (const auto& s : list) out.push_back(s.id);
        return out;
    };
    EXPECT_EQ(ids(view_->shown().list), (std::vector<std::string>{"st_1", "st_2", "emoji_1f600", "st_0"}));
    auto chips = view_->findChildren<QPushButton*>("chip");
    ASSERT_EQ(chips.size(), 3u);   // All, Emoji, Starter in collection order
    EXPECT_EQ(chips[1]->text(), QStringLiteral("Emoji"));
    EXPECT_EQ(chips[2]->text(), QStringLiteral("Starter"));
    chips[1]->click();
    EXPECT_EQ(ids(view_->shown().list), std::vector<std::string>{"emoji_1f600"});
    view_->findChildren<QPushButton*>("chip")[2]->click();
    EXPECT_EQ(ids(view_->shown().list), (std::vector<std::string>{"st_1", "st_2", "st_0"}));
    // The last emoji gone: its chip goes and everything shows again.
    desktop_->setStickers(stickers);
    view_->setFilter(StickerOrigin::emoji);
    EXPECT_EQ(view_->shown().chip, std::nullopt);
    EXPECT_EQ(view_->shown().list.size(), 3u);
    EXPECT_TRUE(view_->findChildren<QPushButton*>("chip").empty());
}

TEST_F(SheetViewTest, APressDragsOutAndTheReleaseSaysWhetherItMoved) {
    start(manyStickers(2), {"st_1"}, pack());
    SheetCell* c = cell("sheet.sticker.st_0");
    ASSERT_TRUE(c);
    struct Case { std::vector<QPointF> path; std::string release; };
    for (const auto& [path, release] : {Case{{}, "release"}, Case{{{39, 40}}, "release"}, Case{{{43, 40}}, "release"},
                                        Case{{{39, 44}}, "release"}, Case{{{44, 40}}, "release moved"},
                                        Case{{{45, 40}, {39, 40}}, "release moved"}}) {
        calls_.clear();
        c->setHover(true);
        press(c, {39, 40});
        for (auto to : path) drag(c, to);
        lift(c, {39, 40});
        EXPECT_EQ(calls_, (std::vector<std::string>{"dragOut st_0", release})) << path.size();
        EXPECT_FALSE(c->hovering()) << "hover ends before the release";
    }
    // A sticker already on the desktop is not dragged out again.
    TraceCapture trace;
    calls_.clear();
    SheetCell* placed = cell("sheet.sticker.st_1");
    press(placed, {39, 40});
    drag(placed, {80, 40});
    lift(placed, {80, 40});
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(trace.linesStartingWith("catcher mouseDown"), std::vector<std::string>{"catcher mouseDown; enabled false"});
}

TEST_F(SheetViewTest, APopularCellDragsItsEntry) {
    start({}, {}, pack());
    SheetCell* c = cell("sheet.popular.st_popular_2");
    ASSERT_TRUE(c);
    press(c, {39, 40});
    drag(c, {39, 90});
    lift(c, {39, 90});
    EXPECT_EQ(calls_, (std::vector<std::string>{"dragOutPopular st_popular_2", "release moved"}));
}

TEST_F(SheetViewTest, HoverLiftsOnTheSpringAndRestsWithoutTimers) {
    start(manyStickers(1), {}, {});
    SheetCell* c = cell("sheet.sticker.st_0");
    c->setHover(true);
    EXPECT_EQ(c->lift(), 0);
    clock_.advance(std::chrono::milliseconds(120));
    EXPECT_GT(c->lift(), 0.5);
    clock_.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(c->lift(), 1);
    EXPECT_EQ(clock_.pendingTimers(), 0u) << "a resting cell schedules no frames";
    render(2, "hover");
}

TEST_F(SheetViewTest, TheCellMenuGroupsItsItems) {
    DragCatcher::Inputs in;
    in.notes = {"Fan sticker"};
    in.extras = {{"Delete Habit…", [] {}}, {"History…", [] {}}};
    in.onReport = [] {};
    in.onPeelOff = [] {};
    in.onUninstall = [] {};
    std::vector<QString> titles;
    for (const auto& item : DragCatcher::menu(in, QStringLiteral("Delete Habit…")))
        titles.push_back(item.kind == DragCatcher::Item::Kind::separator ? QStringLiteral("—") : item.title);
    EXPECT_EQ(titles, (std::vector<QString>{"Fan sticker", "—", "History…", "—", "Report This Sticker…", "—", "Delete Habit…",
                                            "Peel Off", "Remove…"}));
    DragCatcher::Inputs notesOnly;
    notesOnly.notes = {"Fan sticker"};
    EXPECT_TRUE(DragCatcher::menu(notesOnly, {}).empty());
}

TEST_F(SheetViewTest, TheRemoveAlertAsksAndOnlyRemoveRemoves) {
    start(manyStickers(2), {"st_1"}, pack());
    const Sticker placed = desktop_->stickers()[1];
    auto box = view_->removeAlert(placed);
    EXPECT_EQ(box->text(), QStringLiteral("Remove “Sticker 1”?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("It will be peeled off your desktop and removed from this computer. "
                                                     "Restore Starter Stickers in the sheet's ⋯ menu brings it back."));
    QStringList buttons;
    for (auto* b : box->buttons()) buttons << b->text();
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Cancel", "Remove"}));
    EXPECT_EQ(box->buttonRole(box->findChild<QAbstractButton*>("remove")), QMessageBox::DestructiveRole);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Cancel"));
    box->show();
    render(2, "remove-alert-sheet");
    QImage alert(box->size() * 2, QImage::Format_ARGB32_Premultiplied);
    alert.setDevicePixelRatio(2);
    box->render(&alert);
    alert.save(QStringLiteral(QUILLORY_SHEET_RENDERS "/remove-alert@2x.png"));
    QTest::keyClick(box.get(), Qt::Key_Return);
    EXPECT_EQ(box->clickedButton()->text(), QStringLiteral("Cancel")) << "Return declines";

    TraceCapture trace;
    view_->answerRemove(placed, false);
    EXPECT_EQ(desktop_->stickers().size(), 2u);
    view_->answerRemove(placed, true);
    EXPECT_EQ(desktop_->stickers().size(), 1u);
    EXPECT_EQ(trace.linesStartingWith("uninstalled"), std::vector<std::string>{"uninstalled st_1"});
    const Sticker sheetOnly = desktop_->stickers()[0];
    EXPECT_EQ(view_->uninstallWarning(sheetOnly).left(38), QStringLiteral("It will be removed from this computer."));
}

TEST_F(SheetViewTest, UnreadableArtShowsThePlaceholderBox) {
    start({sticker("st_broken", "Broken", QImage()), sticker("st_ok", "Fine")}, {}, {});
    const QImage image = render(2, "unreadable-art");
    auto picture = thumbs_->sticker(desktop_->stickers()[0]);
    ASSERT_TRUE(picture.has_value());
    EXPECT_TRUE(picture->failed());
    SheetCell* broken = cell("sheet.sticker.st_broken");
    const double placeholder = ink(image, pictureBox(broken));
    EXPECT_GT(placeholder, 1) << "a box is drawn";
    EXPECT_LT(placeholder, ink(image, pictureBox(cell("sheet.sticker.st_ok"))));
}

TEST_F(SheetViewTest, TheHeaderMenuHasTidyUpQuitAndTheSnapSwitch) {
    start({}, {}, {});
    auto menu = view_->headerMenu();
    QStringList titles;
    for (auto* action : menu->actions()) titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(titles, (QStringList{"Tidy Up", "Snap to Grid", "—", "—", "—", "—", "Quit Quillory"}))
        << "the dividers keep their places; items the application gave no action are left out, and so is an empty Help";
    menu->actions()[0]->trigger();   // an empty desk: the desktop store says there is nothing to tidy
    menu->actions()[1]->trigger();
    EXPECT_TRUE(defaults_.boolean("SnapToGrid"));
    menu->actions().last()->trigger();
    EXPECT_EQ(calls_, (std::vector<std::string>{"toast Nothing to tidy", "quit"}));
}

// Linking and updates show once the application gives them something to do, in their places.
TEST_F(SheetViewTest, TheHeaderMenuShowsLinkingAndUpdatesWithTheirActions) {
    start({}, {}, {});
    view_.reset();
    SheetActions actions;
    actions.linkBrowser = [this] { calls_.push_back("link"); };
    actions.checkForUpdates = [this] { calls_.push_back("updates"); };
    view_ = std::make_unique<SheetView>(SheetView::Models{*desktop_, *thumbs_, nav_, *room_, defaults_, clock_}, actions);
    auto menu = view_->headerMenu();
    QStringList titles;
    for (auto* action : menu->actions()) titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(titles, (QStringList{"Tidy Up", "Snap to Grid", "—", "—", "Link a Device…", "—", "Help", "—"}));
    menu->actions()[4]->trigger();
    QStringList help;
    for (auto* action : menu->actions()[6]->menu()->actions()) help << action->text();
    EXPECT_EQ(help, QStringList{"Check for Updates…"});
    menu->actions()[6]->menu()->actions()[0]->trigger();
    EXPECT_EQ(calls_, (std::vector<std::string>{"link", "updates"}));
}

// The Create Sticker button and Ctrl+N come with the making window's action.
TEST_F(SheetViewTest, CreateStickerShowsOnlyWithItsAction) {
    start({}, {}, {});
    remake([](SheetView::Models&) {});   // no actions at all
    EXPECT_EQ(view_->findChild<QAbstractButton*>(QStringLiteral("sheet.make")), nullptr);
    const int withoutButton = view_->height();
    view_.reset();
    SheetActions actions;
    actions.make = [this] { calls_.push_back("make"); };
    view_ = std::make_unique<SheetView>(SheetView::Models{*desktop_, *thumbs_, nav_, *room_, defaults_, clock_}, actions);
    view_->show();
    settle();
    auto* make = view_->findChild<QAbstractButton*>(QStringLiteral("sheet.make"));
    ASSERT_NE(make, nullptr);
    make->click();
    view_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    QTest::keyClick(view_.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(calls_, (std::vector<std::string>{"make", "make"}));
    EXPECT_GT(view_->height(), withoutButton) << "the sheet leaves no room for a button it does not show";
}

// The remove alert of a starter names the ⋯ menu's Restore Starter Stickers: the item is there, right
// after Snap to Grid, while a starter is removed, and it brings the starter back onto the sheet.
TEST_F(SheetViewTest, RestoreStarterStickersIsOfferedWhileAStarterIsRemoved) {
    start({sticker("st_starter_cat", "Cat"), sticker("st_starter_dog", "Dog")}, {}, {});
    auto titles = [](QMenu& menu) {
        QStringList list;
        for (auto* action : menu.actions()) list << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return list;
    };
    EXPECT_FALSE(titles(*view_->headerMenu()).contains(QStringLiteral("Restore Starter Stickers")));

    desktop_->remove(desktop_->stickers()[0]);
    ASSERT_EQ(desktop_->stickers().size(), 1u);
    auto menu = view_->headerMenu();
    const QStringList shown = titles(*menu);
    const auto at = shown.indexOf(QStringLiteral("Restore Starter Stickers"));
    ASSERT_GT(at, 0) << shown.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(shown[at - 1], QStringLiteral("Snap to Grid"));
    menu->actions()[at]->trigger();
    ASSERT_EQ(desktop_->stickers().size(), 2u);
    EXPECT_EQ(desktop_->stickers()[0].id, "st_starter_cat");
    settle();
    EXPECT_NE(cell("sheet.sticker.st_starter_cat"), nullptr) << "the sheet shows it again";
    EXPECT_FALSE(titles(*view_->headerMenu()).contains(QStringLiteral("Restore Starter Stickers")));
}

namespace {
QImage snapshot(QWidget& widget, const QString& name) {
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(40, 40, 44));
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    image.save(QStringLiteral(QUILLORY_SHEET_RENDERS "/") + name + QStringLiteral("@2x.png"));
    return image;
}
int brightness(const QImage& image, double x, double y) { return qGray(image.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2))); }

// 0.73 s into a pass the band's middle stands over the middle of the box.
constexpr std::chrono::milliseconds kBandMid{731};
}

TEST_F(SheetViewTest, ThePlaceholderBandSweepsTheContainersWidthAndOnlyWhereTheBoxIs) {
    QWidget host;
    host.resize(300, 60);
    auto* box = new PlaceholderBox(std::nullopt, 40, 12, clock_, false, &host);
    box->setGeometry(0, 10, 300, 40);
    host.show();
    ASSERT_TRUE(box->shimmer().sweeping());
    const QImage plain = snapshot(host, QStringLiteral("placeholder-plain"));
    clock_.advance(kBandMid);
    const QImage lit = snapshot(host, QStringLiteral("placeholder-lit"));
    EXPECT_GT(brightness(lit, 150, 30), brightness(plain, 150, 30) + 20) << "the band crosses the middle";
    EXPECT_EQ(brightness(lit, 40, 30), brightness(plain, 40, 30)) << "the band is 60 % of 300 points: 60 … 240";
    EXPECT_EQ(brightness(lit, 150, 5), brightness(plain, 150, 5)) << "no light outside the box";
    EXPECT_EQ(brightness(lit, 1, 11), brightness(plain, 1, 11)) << "no light outside a rounded corner";
    EXPECT_GT(brightness(plain, 150, 30), brightness(plain, 150, 5)) << "the box itself is drawn";
    host.hide();
    EXPECT_EQ(clock_.pendingTimers(), 0u) << "a hidden placeholder schedules no frames";
}

TEST_F(SheetViewTest, ThePlaceholderStandsStillUnderReducedMotionAndInSnapshots) {
    struct Case { bool reduceMotion; const char* snapshotVariable; };
    for (auto [reduce, variable] : {Case{true, nullptr}, Case{false, ""}}) {
        ScopedEnv env("QUILLORY_SNAPSHOT_ACTIVE", variable);
        QWidget host;
        host.resize(200, 40);
        auto* box = new PlaceholderBox(120.0, 40, 8, clock_, reduce, &host);
        box->setGeometry(0, 0, 200, 40);
        host.show();
        EXPECT_TRUE(box->shimmer().still());
        EXPECT_FALSE(box->shimmer().sweeping());
        EXPECT_EQ(clock_.pendingTimers(), 0u);
        const QImage before = snapshot(host, QStringLiteral("placeholder-still"));
        clock_.advance(kBandMid);
        EXPECT_EQ(snapshot(host, QStringLiteral("placeholder-still")), before) << "reduce " << reduce;
        EXPECT_EQ(brightness(before, 30, 20), brightness(before, 5, 20)) << "a box 120 wide centred in 200";
    }
}

TEST_F(SheetViewTest, ACellShimmersWhileItsPictureIsMadeAndStopsWhenItArrives) {
    start({}, {}, {});
    bool made = false;
    SheetCell::Model model;
    model.id = "st_slow";
    model.picture = [&made]() -> std::optional<SheetThumbs::Picture> {
        if (!made) return std::nullopt;
        return SheetThumbs::Picture{disc(Qt::red)};
    };
    SheetCell cell(model, clock_);
    cell.resize(78, 89);
    cell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
    cell.repaint();
    EXPECT_TRUE(cell.shimmer().sweeping());
    clock_.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(cell.shimmer().framePending());
    made = true;
    cell.repaint();
    EXPECT_FALSE(cell.shimmer().sweeping());
    EXPECT_EQ(clock_.pendingTimers(), 0u) << "nothing loads, so nothing runs";
}

TEST_F(SheetViewTest, OnlyASlowDownloadShowsTheSpinnerAndItGoesWhenTheDownloadEnds) {
    std::set<std::string> fetching{"st_popular_1"};
    start({}, {}, pack());
    remake([&fetching](SheetView::Models& models) {
        models.fetching = [&fetching](const std::string& id) { return fetching.count(id) > 0; };
    });
    SheetCell* slow = cell("sheet.popular.st_popular_1");
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->lift(), 1) << "a cell whose art is fetched stays lifted";
    EXPECT_FALSE(slow->slow());
    clock_.advance(std::chrono::milliseconds(299));
    EXPECT_FALSE(slow->slow());
    clock_.advance(std::chrono::milliseconds(2));
    EXPECT_TRUE(slow->slow());
    render(2, "popular-slow-download");
    view_->setFetching("st_popular_1", false);
    EXPECT_FALSE(slow->slow());

    SheetCell* quick = cell("sheet.popular.st_popular_2");
    view_->setFetching("st_popular_2", true);
    clock_.advance(std::chrono::milliseconds(200));
    view_->setFetching("st_popular_2", false);
    clock_.advance(std::chrono::milliseconds(400));
    EXPECT_FALSE(quick->slow()) << "a fetch shorter than 0.3 s shows no spinner";
    clock_.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(quick->lift(), 0);
    EXPECT_EQ(clock_.pendingTimers(), 0u);
}

TEST_F(SheetViewTest, ClaimingTheKeyboardActsOnlyWhenThereIsSomethingToDo) {
    start(manyStickers(1), {}, {});
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    const int before = SheetFocus::asked();

    EXPECT_FALSE(SheetFocus::claim(nullptr));
    EXPECT_EQ(SheetFocus::asked(), before) << "no window, nothing counted";
    EXPECT_TRUE(SheetFocus::claim(view_.get()));
    EXPECT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    EXPECT_FALSE(SheetFocus::claim(view_.get())) << "already active";
    EXPECT_EQ(SheetFocus::asked(), before + 2);
}

TEST_F(SheetViewTest, ThePointerOverTheSheetClaimsTheKeyboardButClicksStillReachTheCells) {
    start(manyStickers(1), {}, {});
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    const int before = SheetFocus::asked();
    SheetCell* c = cell("sheet.sticker.st_0");
    drag(c, {39, 40});   // a move with the button up is a hover
    const int afterMove = SheetFocus::asked();
    EXPECT_GT(afterMove, before);
    EXPECT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    QMouseEvent elsewhere(QEvent::MouseMove, QPointF(5, 5), other.mapToGlobal(QPoint(5, 5)), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&other, &elsewhere);
    EXPECT_EQ(SheetFocus::asked(), afterMove) << "moves over other windows ask nothing";
    press(c, {39, 40});
    lift(c, {39, 40});
    EXPECT_EQ(calls_, (std::vector<std::string>{"dragOut st_0", "release"}));
}

TEST_F(SheetViewTest, OpeningClaimsAgainAfterAQuarterAndSevenTenthsOfASecondWhileShown) {
    start({}, {}, {});
    bool shown = true;
    const int before = SheetFocus::asked();
    SheetFocus::claimAfterOpening(clock_, view_.get(), [&shown] { return shown; });
    EXPECT_EQ(SheetFocus::asked(), before + 1);
    clock_.advance(std::chrono::milliseconds(249));
    EXPECT_EQ(SheetFocus::asked(), before + 1);
    clock_.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(SheetFocus::asked(), before + 2);
    shown = false;
    clock_.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(SheetFocus::asked(), before + 2) << "the popover closed in between";
}

TEST_F(SheetViewTest, TheDebugClickActsOneAndAHalfSecondsAfterTheSheetIsFirstShown) {
    start({}, {}, pack());
    TraceCapture trace;
    remake([](SheetView::Models& models) { models.arguments = {"quillory", "--sheet-click", "emoji-all"}; });
    clock_.advance(std::chrono::milliseconds(1499));
    EXPECT_FALSE(view_->state().showAllEmoji);
    EXPECT_TRUE(trace.linesStartingWith("debug click").empty());
    clock_.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(view_->state().showAllEmoji);
    EXPECT_FALSE(view_->state().showAllPopular);
    EXPECT_EQ(trace.linesStartingWith("debug click"), std::vector<std::string>{"debug click: emoji-all"});
    view_->hide();
    view_->show();
    clock_.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(trace.linesStartingWith("debug click").size(), 1u) << "only the first showing counts";

    remake([](SheetView::Models& models) { models.arguments = {"--sheet-click", "popular-all"}; });
    view_.reset();
    EXPECT_EQ(clock_.pendingTimers(), 0u) << "a sheet that goes away takes its debug click along";
}

TEST_F(SheetViewTest, EachPageHasItsTitleAndOnlySearchingPagesASearchField) {
    start(manyStickers(2), {}, pack());
    struct Case { SheetPage::Kind kind; const char* title; bool searchField; };
    for (auto [kind, title, searches] : {Case{SheetPage::Kind::mine, "Mine", true},
                                         Case{SheetPage::Kind::limited, "Limited Editions", true},
                                         Case{SheetPage::Kind::popular, "Popular", true},
                                         Case{SheetPage::Kind::alive, "Alive", false},
                                         Case{SheetPage::Kind::kitchen, "Kitchen", false},
                                         Case{SheetPage::Kind::passport, "Passport", false},
                                         Case{SheetPage::Kind::places, "My Places", false},
                                         Case{SheetPage::Kind::mySticker, "My Sticker", false}}) {
        view_->open(SheetPage{kind, std::nullopt});
        EXPECT_EQ(SheetView::pageTitle(kind), QString::fromUtf8(title));
        bool titled = false;
        for (auto* l : view_->findChildren<QLabel*>())
            titled |= l->isVisible() && l->text() == QString::fromUtf8(title);
        EXPECT_TRUE(titled) << title;
        EXPECT_EQ(view_->pageSearchField()->isVisible(), searches) << title;
        EXPECT_FALSE(view_->searchField()->isVisible()) << title;
        view_->closePage();
    }
}

TEST_F(SheetViewTest, ThePopularPageOpenedAgainAfterAReopeningShowsItsCollapsedRow) {
    start({}, {}, pack());
    view_->open(SheetPage{SheetPage::Kind::popular, std::nullopt});
    room_->update(900);   // the sheet is opened again: the expansions fold, the page stays
    settle();
    EXPECT_TRUE(view_->state().page.has_value());
    EXPECT_FALSE(view_->state().showAllPopular);
    EXPECT_TRUE(view_->findChild<QWidget*>("sheet.popularRow"));
    EXPECT_FALSE(view_->pageSearchField()->isVisible()) << "no back header over the collapsed row";
    render(2, "popular-collapsed");
    QPushButton* all = nullptr;
    for (auto* b : view_->findChild<QWidget*>("sheet.popularRow")->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("All 6")) all = b;
    ASSERT_TRUE(all);
    all->click();
    EXPECT_TRUE(view_->state().showAllPopular);
    EXPECT_TRUE(view_->pageSearchField()->isVisible());
}

TEST_F(SheetViewTest, PopularTabsShareTheStripWhenTheyFitAndOtherwiseScrollTheChosenOneToTheCentre) {
    std::vector<Sticker> many;
    const char* groups[] = {"Animals", "Breakfast Foods", "Spooky Things", "Houseplants", "Weather", "Space Travel",
                            "Musical Instruments", "Vehicles", "Sports"};
    for (int i = 0; i < 9; ++i) {
        Sticker s = sticker("st_popular_" + std::to_string(i), "Sticker " + std::to_string(i));
        s.group = groups[i];
        many.push_back(s);
    }
    start({}, {}, many);
    view_->open(SheetPage{SheetPage::Kind::popular, std::nullopt});
    auto* strip = view_->findChild<QScrollArea*>("sheet.popularTabStrip");
    ASSERT_TRUE(strip) << "nine long group names cannot share 308 points";
    view_->setPopularTab("Space Travel");
    settle();
    strip = view_->findChild<QScrollArea*>("sheet.popularTabStrip");
    QAbstractButton* chosen = nullptr;
    for (auto* tab : strip->findChildren<QAbstractButton*>("tab"))
        if (tab->text() == QStringLiteral("Space Travel")) chosen = tab;
    ASSERT_TRUE(chosen);
    const int centre = chosen->mapTo(strip->viewport(), QPoint(chosen->width() / 2, 0)).x();
    EXPECT_NEAR(centre, strip->viewport()->width() / 2, 1);
    EXPECT_TRUE(chosen->toolTip().startsWith(QStringLiteral("Space Travel, 1 sticker"))) << chosen->toolTip().toStdString();
    render(2, "popular-tabs-scrolling");

    view_.reset();
    auto few = pack();
    few.erase(few.begin() + 3, few.end());   // All, Animals, Food and Spooky fit with room to spare
    start({}, {}, few);
    view_->open(SheetPage{SheetPage::Kind::popular, std::nullopt});
    settle();
    EXPECT_FALSE(view_->findChild<QScrollArea*>("sheet.popularTabStrip"));
    auto tabs = view_->findChild<QWidget*>("sheet.popularTabs")->findChildren<QAbstractButton*>("tab");
    ASSERT_EQ(tabs.size(), 4);
    int total = 0;
    for (auto* tab : tabs) total += tab->width();
    EXPECT_GE(total, SheetStyle::kWidth - 2 * SheetStyle::kInset - 4 - 6) << "the tabs fill the strip between them";
}

// Tabs whose texts alone would fit the strip, but not with their padding: sharing the strip they would
// run into each other ("Cute 1Food 7Spooky"), so the strip scrolls instead.
TEST_F(SheetViewTest, PopularTabsThatOnlyJustFitScrollRatherThanTouch) {
    const char* pool[] = {"Cute", "Food", "Spooky", "Animals", "Weather", "Space", "Plants", "Sports", "Music", "Sky",
                          "Cats", "Dogs", "Fruit", "Fun", "Art", "Love", "Stars", "Sea"};
    const int strip = SheetStyle::kWidth - 2 * SheetStyle::kInset;
    std::vector<Sticker> entries;
    double bare = 2 * PopularTabs::kInset + TextTab(QStringLiteral("All"), 99, true, true).labelWidth();
    int padded = 2 * PopularTabs::kInset + TextTab(QStringLiteral("All"), 99, true, true).paddedWidth();
    for (const char* group : pool) {
        const TextTab tab(QString::fromUtf8(group), 1, false, true);
        if (bare + tab.labelWidth() > strip) break;
        bare += tab.labelWidth();
        padded += tab.paddedWidth();
        Sticker s = sticker("st_popular_" + std::string(group), group);
        s.group = group;
        entries.push_back(s);
    }
    ASSERT_GT(padded, strip) << "the texts fit side by side, their padding does not";
    start({}, {}, entries);
    view_->open(SheetPage{SheetPage::Kind::popular, std::nullopt});
    settle();
    auto* tabs = view_->findChild<PopularTabs*>("sheet.popularTabs");
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->width(), strip);
    EXPECT_TRUE(tabs->scrolls());
    EXPECT_EQ(tabsFault(*tabs), "");
    render(2, "popular-tabs-just-fit");
    render(1, "popular-tabs-just-fit");
}

// On the dark sheet a scroll bar is a thin, dim thumb on a clear track, not the desktop's light bar.
TEST_F(SheetViewTest, TheSheetsScrollBarsAreThinAndDark) {
    start(manyStickers(30), {}, pack());
    room_->update(560);
    view_->open(SheetPage{SheetPage::Kind::mine, std::nullopt});
    settle();
    auto* bar = view_->body()->findChild<QScrollBar*>("sheet.scrollBar");
    ASSERT_TRUE(bar && bar->isVisible()) << "thirty stickers overflow a 560-point room";
    EXPECT_LE(bar->width(), SheetStyle::kScrollBarWidth);
    EXPECT_EQ(view_->body()->viewport()->width(), SheetStyle::kWidth) << "the bar floats over the content's margin";
    EXPECT_EQ(bar->mapTo(view_.get(), QPoint(bar->width(), 0)).x(), SheetStyle::kWidth) << "at the sheet's edge";
    // The bar moves the body, and the body's wheel moves the bar.
    bar->setValue(bar->maximum());
    EXPECT_EQ(view_->body()->verticalScrollBar()->value(), view_->body()->verticalScrollBar()->maximum());
    view_->body()->verticalScrollBar()->setValue(0);
    EXPECT_EQ(bar->value(), 0);
    const QImage image = render(2, "scrolling-sheet");
    const QRect box(bar->mapTo(view_.get(), QPoint(0, 0)), bar->size());
    int brightest = 0;
    for (int y = box.top() * 2; y < (box.bottom() + 1) * 2; ++y)
        for (int x = box.left() * 2; x < (box.right() + 1) * 2; ++x) brightest = std::max(brightest, image.pixelColor(x, y).lightness());
    EXPECT_LT(brightest, 140) << "nothing light on the dark material";
    EXPECT_GT(ink(image, QRectF(box.left() + 2, box.top(), box.width() - 4, 28)), 15) << "the thumb shows at the top";
    EXPECT_LT(ink(image, QRectF(box.left(), box.bottom() - 20, box.width(), 20)), 4) << "the track is clear";
    render(1, "scrolling-sheet");
}

TEST_F(SheetViewTest, APlacedCellsButtonsSayWhatTheyDoAndPeelingOffIsFelt) {
    start(manyStickers(2), {"st_1"}, {});
    SheetCell* placed = cell("sheet.sticker.st_1");
    ASSERT_TRUE(placed && placed->placed());
    placed->setHover(true);
    const QPointF middle(placed->width() / 2.0, placed->height() / 2.0 - 8);
    EXPECT_EQ(placed->tooltipAt(middle), QStringLiteral("Peel it off every desktop; it stays on your sheet"));
    EXPECT_EQ(placed->tooltipAt({11, 7}), QStringLiteral("Uninstall…"));
    EXPECT_EQ(placed->tooltipAt({placed->width() - 4.0, 80}), QStringLiteral("On Built-in Display"));
    placed->setHover(false);
    EXPECT_EQ(placed->tooltipAt(middle), QStringLiteral("On Built-in Display")) << "the buttons show only on hover";

    TraceCapture trace;
    auto menu = placed->contextMenu();
    QAction* peel = nullptr;
    for (auto* action : menu->actions())
        if (action->text() == QStringLiteral("Peel Off")) peel = action;
    ASSERT_TRUE(peel);
    peel->trigger();
    EXPECT_EQ(trace.linesStartingWith("haptic"), std::vector<std::string>{"haptic: peeled"});
    EXPECT_FALSE(desktop_->isOnDesktop(desktop_->stickers()[1]));
}

TEST_F(SheetViewTest, ThePopularRowFadesOutAtTheSheetsTrailingEdge) {
    start({}, {}, pack());
    auto* row = view_->findChild<QScrollArea*>("sheet.popularCells");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->mapTo(view_.get(), QPoint(row->width(), 0)).x(), SheetStyle::kWidth) << "the row reaches the sheet's edge";
    auto* fade = row->findChild<QWidget*>("trailingFade");
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->width(), 20) << "inset 4 + trailing margin 16";
    const QPoint top = row->mapTo(view_.get(), QPoint(0, 0));
    // The fourth cell's picture ends 4 points short of the sheet's edge, in the last fifth of the fade.
    const QRectF edge(SheetStyle::kWidth - 8, top.y() + 20, 3, 30);
    fade->hide();
    const double bare = ink(render(2, "popular-row-unfaded"), edge);
    fade->show();
    const double faded = ink(render(2, "full-faded"), edge);
    EXPECT_GT(bare, 20) << "a cell runs under the row's end";
    EXPECT_LT(faded, bare * 0.4) << "and fades out there";

    // The wrapped hint of an empty Mine drawer is measured at the sheet's width, so the body holds it.
    auto* mine = view_->findChild<QWidget*>("sheet.mine");
    ASSERT_TRUE(mine);
    EXPECT_LE(mine->mapTo(view_->body()->viewport(), QPoint(0, mine->height())).y(), view_->body()->viewport()->height());
}

TEST_F(SheetViewTest, TheLimitedEditionsPageSearchesOnItsOwnText) {
    start(manyStickers(2), {}, pack());
    view_->open(SheetPage{SheetPage::Kind::limited, std::nullopt});
    EXPECT_EQ(view_->pageSearchField()->prompt(), QStringLiteral("Search 0 stickers")) << "only limited editions count";
    view_->setPageSearch(QStringLiteral("  ghost "));
    EXPECT_EQ(view_->state().limitedSearch, "  ghost ");
    EXPECT_EQ(view_->state().query, "") << "the main query is untouched";
    auto* block = view_->findChild<QWidget*>("sheet.noResults");
    ASSERT_TRUE(block);
    bool says = false;
    for (auto* l : block->findChildren<QLabel*>()) says |= l->text() == QStringLiteral("No Results for “ghost”");
    EXPECT_TRUE(says) << "the trimmed text stands in the title";
    view_->setPageSearch(QStringLiteral("   "));
    EXPECT_FALSE(view_->findChild<QWidget*>("sheet.noResults")) << "blank text searches nothing";
}

TEST_F(SheetViewTest, ThePopularMosaicIsAStarTileUntilEveryPictureIsAtHand) {
    std::vector<Sticker> withBroken = pack();
    withBroken[1] = sticker("st_popular_broken", "Broken", QImage());
    start({}, {}, withBroken);
    const auto& entries = desktop_->popular().entries();
    const QColor orange(255, 149, 0);

    struct Case { std::vector<PopularEntry> shown; bool ready; QSize size; const char* name; };
    for (const auto& c : {Case{{entries[0], entries[2], entries[3]}, true, {55, 55}, "mosaic-three"},
                          Case{{entries[0]}, true, {55, 26}, "mosaic-one"},
                          Case{{entries[0], entries[1], entries[2]}, false, {42, 42}, "mosaic-broken"},
                          Case{{}, true, {55, 26}, "mosaic-none"}}) {
        PopularMosaic mosaic(c.shown, *thumbs_, orange);
        mosaic.resize(60, 60);
        thumbs_->finish();
        EXPECT_EQ(mosaic.ready(), c.ready) << c.name;
        EXPECT_EQ(mosaic.sizeHint(), c.size) << c.name;
        const QImage image = snapshot(mosaic, QString::fromUtf8(c.name));
        const QPoint tileCorner(2 * (30 - 21 + 3), 2 * (30 - 21 + 3));
        const bool orangeTile = QColor(image.pixel(tileCorner)).red() > 200 && QColor(image.pixel(tileCorner)).blue() < 60;
        EXPECT_EQ(orangeTile, !c.ready) << c.name << ": the star tile is the tint";
    }
}

TEST_F(SheetViewTest, AShimmerScrolledOutOfSightStopsItsFramesAndStartsAgainWhenPainted) {
    QWidget host;
    host.resize(100, 100);
    SheetCell::Model model;
    model.id = "st_waiting";
    model.picture = [] { return std::optional<SheetThumbs::Picture>(); };
    auto* waiting = new SheetCell(model, clock_, &host);
    waiting->setGeometry(0, 0, 78, 89);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    waiting->repaint();
    ASSERT_TRUE(waiting->shimmer().sweeping());
    waiting->move(300, 0);   // out of the host's bounds, as a cell scrolled away in a row
    clock_.advance(std::chrono::milliseconds(1500));
    EXPECT_FALSE(waiting->shimmer().sweeping());
    EXPECT_EQ(clock_.pendingTimers(), 0u) << "a placeholder out of sight costs nothing";
    waiting->move(0, 0);
    waiting->repaint();
    EXPECT_TRUE(waiting->shimmer().sweeping()) << "back in sight, it sweeps again";
}

TEST_F(SheetViewTest, AGroupCalledAllAndAnUnnamedGroupAreTabsOfTheirOwn) {
    std::vector<Sticker> odd;
    const char* groups[] = {"All", "", "All"};
    for (int i = 0; i < 3; ++i) {
        Sticker s = sticker("st_popular_" + std::to_string(i), "Sticker " + std::to_string(i));
        s.group = groups[i];
        odd.push_back(s);
    }
    start({}, {}, odd);
    view_->open(SheetPage{SheetPage::Kind::popular, std::nullopt});
    auto tabs = view_->findChild<QWidget*>("sheet.popularTabs")->findChildren<QAbstractButton*>("tab");
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_EQ(tabs[0]->text(), QStringLiteral("All"));
    EXPECT_EQ(tabs[1]->text(), QStringLiteral("All"));
    EXPECT_EQ(tabs[2]->text(), QString());
    tabs[1]->click();
    EXPECT_EQ(view_->state().popularTab, "All");
    EXPECT_EQ(view_->shownPopular().size(), 2u);
    tabs = view_->findChild<QWidget*>("sheet.popularTabs")->findChildren<QAbstractButton*>("tab");
    EXPECT_TRUE(tabs[0]->accessibleDescription().isEmpty()) << "the All tab is not chosen while the group is";
    EXPECT_EQ(tabs[1]->accessibleDescription(), QStringLiteral("selected"));
    tabs[2]->click();
    EXPECT_EQ(view_->state().popularTab, "");
    EXPECT_EQ(view_->shownPopular().size(), 1u);
    tabs = view_->findChild<QWidget*>("sheet.popularTabs")->findChildren<QAbstractButton*>("tab");
    tabs[0]->click();
    EXPECT_EQ(view_->state().popularTab, std::nullopt);
    EXPECT_EQ(view_->shownPopular().size(), 3u);
}

TEST_F(SheetViewTest, BeforeTheSheetIsFirstShownYourStickersScrollsInsideItsCappedBox) {
    start(manyStickers(9), {}, {});
    view_.reset();
    nav_.ask(SheetPage{SheetPage::Kind::mine, std::nullopt});   // a request waiting when the sheet is made
    SheetView fresh(SheetView::Models{*desktop_, *thumbs_, nav_, *room_, defaults_, clock_}, SheetActions{});
    ASSERT_TRUE(fresh.state().page.has_value());
    EXPECT_EQ(fresh.findChild<QWidget*>("sheet.grid")->height(), 260) << "three rows are capped at 260 points";
    auto* scroller = fresh.findChild<QScrollArea*>("sheet.gridScroller");
    ASSERT_TRUE(scroller);
    EXPECT_EQ(scroller->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_TRUE(scroller->findChild<QScrollBar*>("sheet.scrollBar")) << "its vertical bar floats over the grid";
    EXPECT_EQ(fresh.findChildren<SheetCell*>().size(), 9u);
    fresh.show();
    EXPECT_FALSE(fresh.findChild<QScrollArea*>("sheet.gridScroller")) << "shown once, the body scrolls instead";
    EXPECT_EQ(fresh.findChild<QWidget*>("sheet.grid")->height(), 310);
}

TEST_F(SheetViewTest, ALimitedCopySaysItsSeasonAndNumberInItsMenuAndTooltip) {
    struct Case { EditionMark mark; const char* line; };
    for (const auto& [mark, line] : {Case{{12, std::nullopt, false}, "No. 12"}, Case{{12, 500, false}, "No. 12 of 500"},
                                     Case{{7, std::nullopt, true}, "No. 7 · Bought"}, Case{{3, 40, true}, "No. 3 of 40 · Bought"}})
        EXPECT_EQ(SheetText::editionLine(mark), QString::fromUtf8(line)) << line;
    EXPECT_EQ(SheetText::seasonLine({"s1", "Halloween 2026", 204}), QStringLiteral("Halloween 2026 · No. 204"));
    EXPECT_EQ(SheetText::seasonLine({"s1", "Halloween 2026", std::nullopt}), QStringLiteral("Halloween 2026 · Limited edition"));

    Sticker limited = sticker("st_limited", "Pumpkin");
    limited.season = SeasonMark{"s1", "Halloween 2026", 204};
    limited.edition = EditionMark{12, 500, true};
    limited.fan = "Acme";
    start({limited}, {"st_limited"}, {});
    SheetCell* c = cell("sheet.sticker.st_limited");
    ASSERT_TRUE(c);
    const std::string fan = Sticker::fanLine("Acme");
    EXPECT_EQ(c->toolTip(), QStringLiteral("On Built-in Display\nNo. 12 of 500 · Bought\n") + QString::fromStdString(fan))
        << "placed, numbered and a fan sticker: three lines";
    EXPECT_EQ(c->model().menu.notes, (std::vector<std::string>{fan, "Halloween 2026 · No. 204", "No. 12 of 500 · Bought"}));
}
