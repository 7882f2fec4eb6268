#pragma once
// The sticker sheet: the header with the ⋯ menu, one search capsule, the scrolling body and, when
// the application can make stickers, the "Create Sticker" button, 340 points wide and as tall as its room allows. The body shows search
// results while the query is not blank, else the open page, else the sheet's sections in their
// order. The sheet keeps only view state; the stickers come from the models it observes and every
// drag-out, release and command goes back through the actions it was built with.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Sheet/core/SheetPage.h"
#include "Sheet/ui/SheetActions.h"

class Clock;
class Desktop;
class QLabel;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;
class SearchField;
class SheetCell;
class SheetNav;
class SheetRoom;
class SheetThumbs;
class UserDefaults;
struct PopularEntry;
struct Sticker;

class SheetView final : public QWidget {
    Q_OBJECT
public:
    // What the sheet observes; the application passes its own instances.
    struct Models {
        Desktop& desktop;
        SheetThumbs& thumbs;
        SheetNav& nav;
        SheetRoom& room;
        UserDefaults& defaults;
        Clock& clock;
        std::vector<std::string> arguments = {};
        // Whether a season is open now; seasons join the sheet with their own section.
        std::function<bool(const std::string& seasonId)> seasonOpen = [](const std::string&) { return false; };
        // The desktop's reduce-motion setting: loading placeholders then stand still.
        std::function<bool()> reduceMotion = [] { return false; };
        // Whether the pack is downloading the art of a Popular entry; `setFetching` tells of changes.
        std::function<bool(const std::string& id)> fetching = [](const std::string&) { return false; };
    };

    SheetView(Models models, SheetActions actions, QWidget* parent = nullptr);
    ~SheetView() override;

    const SheetState& state() const { return state_; }
    void open(const SheetPage& page);
    void closePage();
    void toFirstPage();
    // A popover of the application closed: the sheet starts afresh next time.
    void popoverClosed();
    void setQuery(const QString& query);
    void setPageSearch(const QString& text);
    void setPopularTab(std::optional<std::string> tab);
    void setFilter(std::optional<StickerOrigin> filter);
    // The pack started or finished downloading an entry's art.
    void setFetching(const std::string& id, bool fetching);

    // The Your Stickers list: every shown sticker (those only on the sheet first) and, narrowed by the
    // chip in force and the page's search, what the page lists.
    struct Shown {
        std::vector<Sticker> everything;
        std::vector<Sticker> list;
        std::vector<StickerOrigin> origins;
        bool filtering = false;
        std::optional<StickerOrigin> chip;
        std::string query;
    };
    Shown shown() const;
    // The back header's title of a page.
    static QString pageTitle(SheetPage::Kind kind);
    // The Popular entries the expanded page lists for its search and tab.
    std::vector<PopularEntry> shownPopular() const;

    // The remove alert for a sticker, and what it says.
    std::unique_ptr<QMessageBox> removeAlert(const Sticker& sticker) const;
    QString uninstallWarning(const Sticker& sticker) const;
    // Asks on the next turn of the event loop, then removes when the answer is Remove.
    void confirmUninstall(const Sticker& sticker);
    // What the alert's answer does: Remove takes the sticker off this computer; anything else nothing.
    void answerRemove(const Sticker& sticker, bool remove);

    // The ⋯ menu as it would open now.
    std::unique_ptr<class QMenu> headerMenu();
    SearchField* searchField() const { return search_; }
    SearchField* pageSearchField() const { return pageSearch_; }
    QScrollArea* body() const { return body_; }
    std::vector<SheetCell*> cells() const;
    double bodyHeight() const { return bodyHeight_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void rebuild();
    void setBodyHeight();
    void follow();
    QWidget* buildHeader();
    QWidget* buildBackHeader();
    void buildMain(QVBoxLayout* column);
    void buildSearchResults(QVBoxLayout* column);
    void buildYourStickersPage(QVBoxLayout* column);
    void buildLimitedPage(QVBoxLayout* column);
    void buildPopularPage(QVBoxLayout* column);
    QWidget* mineSection();
    QWidget* popularRow();
    QWidget* popularTabs(const std::vector<std::pair<std::string, int>>& tabs, const std::optional<std::string>& chosen);
    QWidget* textTab(const QString& title, int count, bool on, bool fill, std::function<void()> action);
    QWidget* rowHeader(const QString& title, const QString& detail, const QString& seeAllTitle,
                       std::function<void()> seeAll);
    QScrollArea* bleedRow(const std::vector<QWidget*>& items, int spacing, int inset);
    QWidget* noResults(const QString& query, double symbolSize);
    QWidget* yourCell(const Sticker& sticker);
    QWidget* popularCell(const PopularEntry& entry);
    QString searchPrompt() const;

    Models models_;
    SheetActions actions_;
    SheetState state_;
    bool shownOnce_ = false;
    std::uint64_t debugClick_ = 0;
    double bodyHeight_ = 470;
    QWidget* header_ = nullptr;
    SearchField* search_ = nullptr;
    QWidget* pageTop_ = nullptr;
    QLabel* pageTitle_ = nullptr;
    SearchField* pageSearch_ = nullptr;
    QScrollArea* body_ = nullptr;
    QWidget* button_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
