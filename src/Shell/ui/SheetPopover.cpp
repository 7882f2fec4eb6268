#include "Shell/ui/SheetPopover.h"

#include "Base/core/Trace.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kGap = 4;   // between the tray icon and the sheet
}

SheetPopover::SheetPopover(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("QuillorySheet"));
    setWindowTitle(QStringLiteral("Quillory sheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

SheetPopover::~SheetPopover() { stopWatchingClicks(); }

void SheetPopover::setContent(std::unique_ptr<QWidget> content) {
    delete content_;
    content_ = content.release();
    if (!content_) return;
    layout()->addWidget(content_);
    content_->installEventFilter(this);
    adjustSize();
}

QPoint SheetPopover::placement(const QSize& size, const QRect& anchor, const QPoint& pointer, const QRect& area) {
    QPoint at;
    if (anchor.isValid() && !anchor.isEmpty()) {
        // Below the icon when it sits in a top panel, above it when the panel is at the bottom.
        at = QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + kGap);
        if (at.y() + size.height() > area.bottom() + 1) at.setY(anchor.top() - kGap - size.height());
    } else {
        at = QPoint(pointer.x() - size.width() / 2, pointer.y() + kGap);
        if (at.y() + size.height() > area.bottom() + 1) at.setY(pointer.y() - kGap - size.height());
    }
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    return at;
}

int SheetPopover::room(const QRect& anchor, const QPoint& pointer, const QRect& area) {
    const bool anchored = anchor.isValid() && !anchor.isEmpty();
    const int below = area.bottom() - (anchored ? anchor.bottom() : pointer.y()) - kGap;
    const int above = (anchored ? anchor.top() : pointer.y()) - area.top() - kGap;
    return std::clamp(std::max(below, above), 0, area.height());
}

void SheetPopover::open(const QRect& anchor, const QPoint& pointer) {
    Q_EMIT opening();
    const QPoint probe = anchor.isValid() && !anchor.isEmpty() ? anchor.center() : pointer;
    QScreen* screen = QGuiApplication::screenAt(probe);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), sizeHint());
    setMaximumHeight(room(anchor, pointer, area));
    adjustSize();
    move(placement(size(), anchor, pointer, area));
    setWindowOpacity(1.0);
    show();
    raise();
    activateWindow();
    // No field holds the keyboard when the sheet opens.
    if (QWidget* focused = focusWidget()) focused->clearFocus();
}

void SheetPopover::close() {
    stopWatchingClicks();
    hide();
}

void SheetPopover::watchOutsideClicks() {
    stopWatchingClicks();
    qApp->installEventFilter(this);
    watching_ = true;
}

void SheetPopover::stopWatchingClicks() {
    if (!watching_) return;
    qApp->removeEventFilter(this);
    watching_ = false;
}

void SheetPopover::fade() { setWindowOpacity(0.0); }
void SheetPopover::unfade() { setWindowOpacity(1.0); }

bool SheetPopover::eventFilter(QObject* watched, QEvent* event) {
    // The sheet asks for another size as its content changes (a search that finds little, a page
    // opened): the popover takes it, keeping its top edge where it is.
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
        if (isVisible()) {
            const QPoint top = pos();
            adjustSize();
            move(top);
        }
        return false;
    }
    if (!isVisible() || QApplication::activeModalWidget()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    QWidget* window = widget->window();
    if (event->type() == QEvent::KeyPress && window == this &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested(QStringLiteral("escape"));
        return true;   // the key never reaches the sheet's fields
    }
    if (event->type() != QEvent::MouseButtonPress) return false;
    // The tray icon's window: the embedded (XEmbed) icon is a window of ours; a StatusNotifier icon
    // is drawn by the panel, and its clicks never reach us as window events.
    const QWidget* icon = nullptr;
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QSystemTrayIconSys")) icon = top;
    const auto number = [](const QWidget* w) { return w ? std::to_string(w->winId()) : std::string("-1"); };
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    Trace::log("local click in window " + number(window) + "; sheet " + number(this) + ", icon " + number(icon) +
               "; active " + (active ? "true" : "false") + ", key " + (isActiveWindow() ? "true" : "false"));
    if (window != this && window != icon) Q_EMIT closeRequested(QStringLiteral("local click"));
    return false;
}

void SheetPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested(QStringLiteral("escape"));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SheetPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) Q_EMIT closed();
}
