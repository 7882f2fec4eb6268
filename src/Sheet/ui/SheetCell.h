#pragma once
// One sheet cell: a sticker's picture over its caption, lifted on hover with the cell spring, dimmed
// and captioned "On Desktop" while the sticker is stuck on a desktop. The drag catcher over it turns
// a left press into the owner's press action and the mouse-up into its release, telling whether the
// pointer went more than four points; a right click shows the menu its actions make.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Sheet/core/DragTravel.h"
#include "Sheet/core/Spring.h"
#include "Sheet/services/SheetThumbs.h"
#include "Sheet/ui/Shimmer.h"

class Clock;
class QMenu;

namespace DragCatcher {
using Action = std::function<void()>;

// The optional actions of a cell's menu; an absent one leaves its item out.
struct Inputs {
    std::vector<std::string> notes;
    Action onShare, onStats, onRename, onShowInMaps;
    std::optional<std::pair<std::string, Action>> linkSwitch;
    std::vector<std::pair<std::string, Action>> extras;
    Action onBid, onContact, onReport, onPeelOff, onUninstall;
    std::optional<std::string> uninstallTitle;
};

struct Item {
    enum class Kind { note, separator, action };
    Kind kind;
    QString title;
    Action action;
};
// The menu's lines top to bottom: notes, then the five groups with one separator between the groups
// that have items. Empty when no line has an action.
std::vector<Item> menu(const Inputs& inputs, const QString& deleteHabitTitle);
}

class SheetCell : public QWidget {
    Q_OBJECT
public:
    struct Model {
        std::string id;
        QString title;
        QString caption;                     // when not placed
        std::optional<std::string> placedOn;
        QString tooltip;
        std::function<std::optional<SheetThumbs::Picture>()> picture;   // nothing while it is made
        std::function<void()> press;
        std::function<void(bool moved)> release;
        DragCatcher::Inputs menu;
        Spring::Motion spring = Spring::kStickerCell;
        // The pack is downloading this sticker's art: the cell stays lifted, and a spinner shows
        // once the download has taken longer than kSlowAfter.
        bool fetching = false;
        bool reduceMotion = false;   // the placeholder's shimmer stands still
    };
    static constexpr std::chrono::milliseconds kSlowAfter{300};

    SheetCell(Model model, Clock& clock, QWidget* parent = nullptr);
    ~SheetCell() override;

    const Model& model() const { return model_; }
    bool placed() const { return model_.placedOn.has_value(); }
    // 0 at rest … 1 lifted (the spring may overshoot a little).
    double lift() const;
    bool hovering() const { return hover_; }
    void setHover(bool hover);
    void setFetching(bool fetching);
    // The spinner over the picture: a download that lasts longer than kSlowAfter.
    bool slow() const { return slow_; }
    const Shimmer& shimmer() const { return shimmer_; }
    QSize sizeHint() const override;
    // The cell's right-click menu, or nothing when it would hold no action.
    std::unique_ptr<QMenu> contextMenu();
    // The tooltip at a point of the cell: the Peel Off button's or the remove badge's over them.
    QString tooltipAt(QPointF at) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void frame();
    void retarget();
    void spin();
    QRectF removeBadge() const;
    QRectF peelButton() const;

    Model model_;
    Clock& clock_;
    bool hover_ = false;
    double from_ = 0, to_ = 0;
    std::chrono::steady_clock::time_point since_{};
    std::uint64_t timer_ = 0;
    std::optional<DragTravel> travel_;
    bool badgePress_ = false;
    Shimmer shimmer_;
    bool slow_ = false;
    std::uint64_t slowTimer_ = 0, spinTimer_ = 0;
};
