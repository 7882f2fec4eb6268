#pragma once
// The popover that holds the sticker sheet: a frameless window under the tray icon (or at the pointer
// when the tray tells no geometry). It never closes by itself: Escape and a click in another of the
// application's windows ask it to close through `closeRequested`, so the delegate decides (it keeps
// the sheet open while feedback is presenting); the delegate hears of clicks in other applications
// from the platform's focus watch.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>

class SheetPopover : public QWidget {
    Q_OBJECT
public:
    explicit SheetPopover(QWidget* parent = nullptr);
    ~SheetPopover() override;

    // Takes the sheet's content; the popover takes its size.
    void setContent(std::unique_ptr<QWidget> content);
    QWidget* content() const { return content_; }

    // Shows the popover below `anchor` (the tray icon's geometry), kept on the screen; with an empty
    // anchor, at `pointer`.
    void open(const QRect& anchor, const QPoint& pointer);
    void close();
    bool shown() const { return isVisible(); }

    // Where the popover goes for an anchor and a screen's free area; public for tests.
    static QPoint placement(const QSize& size, const QRect& anchor, const QPoint& pointer, const QRect& area);
    // The height the sheet may take on that screen: the free side of the icon (or the pointer) that
    // has more room, so a tall sheet never runs off a short screen.
    static int room(const QRect& anchor, const QPoint& pointer, const QRect& area);

    // Watching clicks outside: installed while open.
    void watchOutsideClicks();
    void stopWatchingClicks();
    bool watchingClicks() const { return watching_; }

    // The fade of a drag-out: see-through while a sticker is lifted off.
    void fade();
    void unfade();

Q_SIGNALS:
    // At the start of each open(), before the popover takes its content's size: content made on
    // first use (SheetHost) is made here.
    void opening();
    // Escape, or a click in another of the application's windows than the sheet and the tray icon.
    // (Clicks in other applications reach the delegate through the platform's focus watch.)
    void closeRequested(const QString& why);
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* content_ = nullptr;
    bool watching_ = false;
};
