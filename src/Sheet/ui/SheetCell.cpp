#include "Sheet/ui/SheetCell.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

#include "Base/core/Trace.h"
#include "Sheet/ui/SheetStyle.h"
#include "Sheet/ui/SheetText.h"
#include "platform/Clock.h"

namespace DragCatcher {
namespace {
QString tr(const char* text, const char* comment) { return QCoreApplication::translate("StickerCell", text, comment); }
}

std::vector<Item> menu(const Inputs& in, const QString& deleteHabitTitle) {
    std::vector<std::vector<Item>> groups(5);
    auto add = [&](int group, const QString& title, const Action& action) {
        if (action) groups[group].push_back({Item::Kind::action, title, action});
    };
    add(0, tr("Copy Share Link", "Sticker menu item: copies the sticker's share link"), in.onShare);
    add(0, tr("Stats…", "Sticker menu item: opens the sticker's stats (clicks, copies) window"), in.onStats);
    add(0, tr("Rename…", "Sticker menu item, on a private photo sticker: renames it on every device"), in.onRename);
    add(0, tr("Show in Maps", "Sticker menu item, on a photo sticker with a place: opens where it was taken in Maps"), in.onShowInMaps);
    if (in.linkSwitch) add(1, QString::fromStdString(in.linkSwitch->first), in.linkSwitch->second);
    for (const auto& [title, action] : in.extras) {
        const QString text = QString::fromStdString(title);
        add(text == deleteHabitTitle ? 4 : 1, text, action);
    }
    add(2, tr("Bid…", "Sticker menu item (verb): opens the Bid window for the Top 3 board"), in.onBid);
    add(3, tr("Contact the Seller…", "Sticker menu item: writes to whoever sells this sticker"), in.onContact);
    add(3, tr("Report This Sticker…", "Sticker menu item: reports the sticker to Quillory"), in.onReport);
    // The delete-habit extra was placed above as it came, so it stands before Peel Off.
    add(4, tr("Peel Off", "Sticker menu item: takes the sticker off every desktop; it stays on the sheet"), in.onPeelOff);
    add(4, in.uninstallTitle ? QString::fromStdString(*in.uninstallTitle)
                             : tr("Remove…", "Sticker menu item: removes the sticker from this computer, after asking"),
        in.onUninstall);

    std::vector<Item> items;
    for (const auto& note : in.notes) items.push_back({Item::Kind::note, QString::fromStdString(note), {}});
    bool any = false;
    for (auto& group : groups) {
        if (group.empty()) continue;
        if (!items.empty()) items.push_back({Item::Kind::separator, {}, {}});
        any = true;
        for (auto& item : group) items.push_back(std::move(item));
    }
    if (!any) items.clear();
    return items;
}
}

namespace {
constexpr double kLiftScale = 0.06, kLiftDegrees = -2, kPlacedOpacity = 0.32;
constexpr std::chrono::milliseconds kFrame{16};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }
}

SheetCell::SheetCell(Model model, Clock& clock, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), clock_(clock), shimmer_(*this, clock, model_.reduceMotion) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setToolTip(model_.tooltip);
    setObjectName(QString::fromStdString("sheet.sticker." + model_.id));
    if (model_.fetching && !placed()) to_ = from_ = 1;
    if (model_.fetching) slowTimer_ = clock_.after(kSlowAfter, [this] {
        slowTimer_ = 0;
        slow_ = true;
        spin();
    });
}

SheetCell::~SheetCell() {
    for (auto id : {timer_, slowTimer_, spinTimer_})
        if (id) clock_.cancel(id);
}

QSize SheetCell::sizeHint() const { return {SheetStyle::kCellWidth, SheetStyle::kPictureHeight + 4 + 13}; }

double SheetCell::lift() const {
    if (from_ == to_) return to_;
    const double p = Spring::progress(model_.spring, seconds(clock_.monotonic() - since_));
    return from_ + (to_ - from_) * p;
}

void SheetCell::setHover(bool hover) {
    if (hover_ == hover) return;
    hover_ = hover;
    retarget();
}

// A download that ends quickly shows no spinner; a slow one shows it until the download ends.
void SheetCell::setFetching(bool fetching) {
    if (model_.fetching == fetching) return;
    model_.fetching = fetching;
    if (slowTimer_) clock_.cancel(slowTimer_);
    slowTimer_ = 0;
    if (fetching) {
        slowTimer_ = clock_.after(kSlowAfter, [this] {
            slowTimer_ = 0;
            slow_ = true;
            spin();
        });
    } else {
        slow_ = false;
        if (spinTimer_) clock_.cancel(spinTimer_);
        spinTimer_ = 0;
    }
    retarget();
}

// The spinner turns while it shows; its frames end with the download.
void SheetCell::spin() {
    update();
    if (!slow_) return;
    spinTimer_ = clock_.after(Shimmer::kFrame, [this] {
        spinTimer_ = 0;
        spin();
    });
}

void SheetCell::retarget() {
    const double target = (hover_ || model_.fetching) && !placed() ? 1.0 : 0.0;
    if (target != to_) {
        from_ = lift();
        to_ = target;
        since_ = clock_.monotonic();
        if (!timer_) timer_ = clock_.after(kFrame, [this] { frame(); });
    }
    update();
}

// One frame of the spring; frames stop once it rests, so a resting cell costs nothing.
void SheetCell::frame() {
    timer_ = 0;
    if (Spring::settled(model_.spring, seconds(clock_.monotonic() - since_))) from_ = to_;
    else timer_ = clock_.after(kFrame, [this] { frame(); });
    update();
}

// The Peel Off button and the remove badge carry tooltips of their own over the cell's.
bool SheetCell::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tooltipAt(help->pos());
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

QString SheetCell::tooltipAt(QPointF at) const {
    if (hover_ && model_.menu.onUninstall && removeBadge().contains(at))
        return tr("Uninstall…", "Tooltip on the remove badge of a sheet sticker");
    if (hover_ && placed() && model_.menu.onPeelOff && peelButton().contains(at))
        return tr("Peel it off every desktop; it stays on your sheet", "Tooltip on the Peel Off button of a sheet sticker");
    return model_.tooltip;
}

void SheetCell::enterEvent(QEnterEvent*) { setHover(true); }
void SheetCell::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    shimmer_.stop();
}
void SheetCell::leaveEvent(QEvent*) { setHover(false); }

QRectF SheetCell::removeBadge() const { return {4, -2 + 2, 15, 15}; }

QRectF SheetCell::peelButton() const {
    const QFontMetricsF metrics(SheetStyle::font(11, QFont::DemiBold));
    const double w = metrics.horizontalAdvance(tr("Peel Off", "Button over a hovered sheet sticker that is on a desktop: takes it off every desktop")) + 20, h = metrics.height() + 8;
    return {(width() - w) / 2, (height() - h) / 2 - 8, w, h};
}

void SheetCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (hover_ && model_.menu.onUninstall && removeBadge().contains(event->position())) {
        badgePress_ = true;
        return;
    }
    if (hover_ && placed() && model_.menu.onPeelOff && peelButton().contains(event->position())) {
        auto peel = model_.menu.onPeelOff;
        peel();
        return;
    }
    const bool enabled = !placed();
    Trace::log(std::string("catcher mouseDown; enabled ") + (enabled ? "true" : "false"));
    if (!enabled) return;
    const QPointF at = event->globalPosition();
    travel_.emplace(at.x(), at.y());
    if (model_.press) model_.press();
}

void SheetCell::mouseMoveEvent(QMouseEvent* event) {
    if (travel_ && (event->buttons() & Qt::LeftButton)) {
        const QPointF at = event->globalPosition();
        travel_->dragged(at.x(), at.y());
    }
}

void SheetCell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (badgePress_) {
        badgePress_ = false;
        if (removeBadge().contains(event->position()) && model_.menu.onUninstall) model_.menu.onUninstall();
        return;
    }
    if (!travel_) return;
    const bool moved = travel_->moved();
    travel_.reset();
    setHover(false);
    if (model_.release) model_.release(moved);
}

std::unique_ptr<QMenu> SheetCell::contextMenu() {
    static const QString deleteHabit = QCoreApplication::translate(
        "SheetView", "Delete Habit…", "A habit sticker's menu item: deletes the habit and its history, after asking");
    auto items = DragCatcher::menu(model_.menu, deleteHabit);
    if (items.empty()) return nullptr;
    auto menu = std::make_unique<QMenu>();
    for (const auto& item : items) {
        switch (item.kind) {
        case DragCatcher::Item::Kind::note: menu->addAction(item.title)->setEnabled(false); break;
        case DragCatcher::Item::Kind::separator: menu->addSeparator(); break;
        case DragCatcher::Item::Kind::action: {
            auto action = item.action;
            QObject::connect(menu->addAction(item.title), &QAction::triggered, menu.get(), [action] { action(); });
            break;
        }
        }
    }
    return menu;
}

void SheetCell::contextMenuEvent(QContextMenuEvent* event) {
    if (auto menu = contextMenu()) menu->exec(event->globalPos());
}

void SheetCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const double w = width();
    const QRectF box(0, 0, w, SheetStyle::kPictureHeight);
    const double p = placed() ? 0.0 : lift();

    painter.save();
    painter.setOpacity(placed() ? kPlacedOpacity : 1.0);
    painter.translate(box.center());
    painter.scale(1 + kLiftScale * p, 1 + kLiftScale * p);
    painter.rotate(kLiftDegrees * p);
    painter.translate(-box.center());
    auto picture = model_.picture ? model_.picture() : std::nullopt;
    // Only a picture still being made shimmers; art that cannot be read keeps a plain box.
    if (picture) shimmer_.stop();
    else if (isVisible()) shimmer_.start();
    if (picture && !picture->failed()) {
        const QImage& image = picture->image;
        QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
        size.scale(QSizeF(w, box.height()), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
    } else {
        // The placeholder box: the size the art will take, while it is made or when it cannot be read.
        const double a = SheetStyle::kPictureHeight * 66.0 / (66.0 + 2 * 15);
        const QRectF art(box.center() - QPointF(a / 2, a / 2), QSizeF(a, a));
        QPainterPath path;
        path.addRoundedRect(art.adjusted(0.08 * a, 0.08 * a, -0.08 * a, -0.08 * a), 0.24 * a, 0.24 * a);
        QColor fill = SheetStyle::primary();
        fill.setAlphaF(0.08f);
        painter.fillPath(path, fill);
        shimmer_.paint(painter, path);
    }
    painter.restore();

    if (slow_) {
        // A small circular progress indicator on a round of material, 5 points of padding about it.
        const QRectF spinner(box.center() - QPointF(13, 13), QSizeF(26, 26));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(60, 60, 64, 230));
        painter.drawEllipse(spinner);
        const double turn = std::fmod(seconds(clock_.monotonic().time_since_epoch()), 1.0);
        painter.setPen(QPen(SheetStyle::secondary(), 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(spinner.adjusted(6, 6, -6, -6), static_cast<int>(-turn * 360 * 16), 270 * 16);
    }

    painter.setFont(SheetStyle::font(10));
    painter.setPen(SheetStyle::secondary());
    const QString caption = placed() ? SheetText::onDesktop() : model_.caption;
    const QRectF captionBox(0, SheetStyle::kPictureHeight + 4, w, 13);
    painter.drawText(captionBox, Qt::AlignHCenter | Qt::AlignTop,
                     painter.fontMetrics().elidedText(caption, Qt::ElideRight, static_cast<int>(w)));

    if (hover_ && placed() && model_.menu.onPeelOff) {
        const QRectF button = peelButton();
        QPainterPath capsule;
        capsule.addRoundedRect(button, button.height() / 2, button.height() / 2);
        painter.fillPath(capsule.translated(0, 1), QColor(0, 0, 0, 51));
        painter.fillPath(capsule, SheetStyle::accent());
        painter.setFont(SheetStyle::font(11, QFont::DemiBold));
        painter.setPen(Qt::white);
        painter.drawText(button, Qt::AlignCenter, tr("Peel Off", "Button over a hovered sheet sticker that is on a desktop: takes it off every desktop"));
    }
    if (hover_ && model_.menu.onUninstall) {
        const QRectF badge = removeBadge();
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(badge.adjusted(3, 3, -3, -3));
        SheetStyle::drawSymbol(painter, QStringLiteral("xmark.circle.fill"), badge, QColor(142, 142, 147));
    }
}
