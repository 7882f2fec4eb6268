#pragma once
// The Popular page's group tabs. With room for every tab at its scrolling padding, the tabs share
// the strip's width; otherwise the strip scrolls sideways and brings the chosen tab to its centre.
// The choice follows the strip's own width, so a narrower sheet or wider text changes it. Tabs never
// stand closer than their padding: text that ran into its neighbour would read as one word.
#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QScrollArea;

// One tab: its title, and its count in plain digits beside it; the chosen tab stands on the window's
// background.
class TextTab final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kGap = 3, kMinHeight = 24, kPadding = 8;

    TextTab(const QString& title, int count, bool on, bool fill, QWidget* parent = nullptr);
    bool chosen() const { return on_; }
    // The title, the gap and the count, without padding.
    double labelWidth() const;
    // The label with its padding on both sides: what a tab in the scrolling strip takes, and the
    // least a filling tab is given.
    int paddedWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString count_;
    bool on_;
    bool fill_;
};

class PopularTabs final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 2;
    // Makes the tabs in order, filling or not; called again whenever the layout changes.
    using MakeTabs = std::function<std::vector<TextTab*>(bool fill)>;

    // `width` is the width the strip will be given, so the first layout is already the right one.
    PopularTabs(MakeTabs make, int width, QWidget* parent = nullptr);

    bool scrolls() const { return strip_ != nullptr; }
    // The scrolling strip while it is in use, else nothing.
    QScrollArea* strip() const { return strip_; }
    const std::vector<TextTab*>& tabs() const { return tabs_; }
    // Whether every tab, at its padding, fits `width` side by side.
    bool fillingFits(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void build(bool fill);
    void centreChosen();

    MakeTabs make_;
    QHBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QScrollArea* strip_ = nullptr;
    std::vector<TextTab*> tabs_;
    int needed_ = 0;   // the tabs side by side at their padding, with the strip's inset
};

// A row that only scrolls sideways takes the wheel's vertical turns too, as long as it can move that
// way; at its ends the turn goes on to the page around it.
void scrollSidewaysOnWheel(QScrollArea& row);
