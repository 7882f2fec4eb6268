#pragma once
// The toast on screen: a small dark panel near the top of the screen under the pointer, with a
// symbol, a title, an optional detail line and, for an action with a title, its button. It shows for
// its seconds (on the injected clock), a new toast replaces the one showing; the action runs from its
// button, or from a click anywhere on a toast whose action has no title.
#include <QWidget>

#include "Market/services/Toast.h"
#include "platform/Clock.h"

class QLabel;
class QPushButton;

class ToastWindow : public QWidget {
    Q_OBJECT
public:
    explicit ToastWindow(Clock& clock);
    ~ToastWindow() override;

    // Makes the process's toasts show in one window of this kind (the launch calls it once).
    static void install(Clock& clock);
    // Takes that window away again, and its presenter: the one who installed it goes, and the clock
    // the window runs on may go with it.
    static void uninstall();
    // The window install() made, for tests.
    static ToastWindow* installed();

    void present(const Toast::Message& message);
    QString title() const;
    QString detail() const;
    QString symbol() const;
    // The symbol as drawn: the toast's own, or the nearest general one when the icon set lacks it.
    QString drawnSymbol() const;
    // The action's button; hidden while the toast's action has no title.
    QPushButton* actionButton() const { return button_; }

    static constexpr int kTopMargin = 48;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void runAction();

    Clock& clock_;
    Clock::TimerId hideTimer_ = 0;
    QLabel* symbol_;
    QLabel* title_;
    QLabel* detail_;
    QPushButton* button_;
    QString symbolName_;
    QString drawnSymbol_;
    std::function<void()> action_;
};
