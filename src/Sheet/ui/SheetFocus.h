#pragma once
// The sheet takes the keyboard as soon as it opens and whenever the pointer moves over it, so the
// first click or keystroke already lands in the sheet even while another program was active.
#include <QObject>
#include <QPointer>

#include <functional>

class Clock;
class QWidget;

namespace SheetFocus {
// How many claims were made with a window; it only grows.
int asked();
// Makes the window the active window, activating the program first when another one is active.
// True when there was something to do; false with no window (not counted) or when the program is
// active and the window already has the keyboard.
bool claim(QWidget* window);
// The popover opened: the delegate claims at once and again 0.25 s and 0.7 s later, each time only
// while the popover is still shown (window managers sometimes hand focus back after mapping).
void claimAfterOpening(Clock& clock, QPointer<QWidget> window, std::function<bool()> stillShown);
}

// Claims the keyboard for the sheet's window when the pointer enters or moves over any part of the
// sheet. It only watches: clicks and moves still reach the sheet's controls.
class ClaimKeyOnHover final : public QObject {
public:
    explicit ClaimKeyOnHover(QWidget& sheet);
    ~ClaimKeyOnHover() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& sheet_;
};
