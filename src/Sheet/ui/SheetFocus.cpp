#include "Sheet/ui/SheetFocus.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "platform/Clock.h"

namespace SheetFocus {
namespace {
int asked_ = 0;
constexpr Clock::Duration kLaterClaims[] = {std::chrono::milliseconds(250), std::chrono::milliseconds(700)};
}

int asked() { return asked_; }

bool claim(QWidget* window) {
    if (!window) return false;
    ++asked_;
    window = window->window();
    bool acted = false;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
        window->activateWindow();
        // The window manager answers the activation later; ask once more after it has, unless the
        // window went away, was hidden or already has the keyboard by then.
        QMetaObject::invokeMethod(
            qApp,
            [weak = QPointer<QWidget>(window)] {
                QWidget* still = weak.data();
                if (still && still->isVisible() && !still->isActiveWindow()) still->activateWindow();
            },
            Qt::QueuedConnection);
        acted = true;
    }
    if (!window->isActiveWindow()) {
        window->activateWindow();
        acted = true;
    }
    return acted;
}

void claimAfterOpening(Clock& clock, QPointer<QWidget> window, std::function<bool()> stillShown) {
    claim(window);
    for (auto delay : kLaterClaims)
        clock.after(delay, [window, stillShown] {
            if (QWidget* still = window.data(); still && stillShown && stillShown()) claim(still);
        });
}
}

ClaimKeyOnHover::ClaimKeyOnHover(QWidget& sheet) : QObject(&sheet), sheet_(sheet) { qApp->installEventFilter(this); }

ClaimKeyOnHover::~ClaimKeyOnHover() { qApp->removeEventFilter(this); }

bool ClaimKeyOnHover::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::Enter && type != QEvent::MouseMove && type != QEvent::HoverMove) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == &sheet_ || sheet_.isAncestorOf(widget))) SheetFocus::claim(sheet_.window());
    return false;
}
