#pragma once
// The toast on screen: a small dark panel near the top of the screen under the pointer, with a
// symbol, a title and an optional detail line. It shows for its seconds (on the injected clock), a
// new toast replaces the one showing, and a click runs the toast's action when it has one.
#include <QWidget>

#include "Market/services/Toast.h"
#include "platform/Clock.h"

class QLabel;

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

    static constexpr int kTopMargin = 48;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Clock& clock_;
    Clock::TimerId hideTimer_ = 0;
    QLabel* symbol_;
    QLabel* title_;
    QLabel* detail_;
    QString symbolName_;
    std::function<void()> action_;
};
