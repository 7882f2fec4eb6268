#pragma once
// The sheet's place in the popover from the launch on, with the sheet itself made the first time the
// popover opens. Making the sheet lays out its text, which loads the fonts and the text shaper (about
// 4 MB of a resting desk); a desk whose sheet is never opened never pays for them, and one that opens
// it pays once, on that first opening.
#include <functional>
#include <memory>

#include <QWidget>

class SheetPopover;

class SheetHost final : public QWidget {
    Q_OBJECT
public:
    using Maker = std::function<std::unique_ptr<QWidget>()>;

    // Makes the sheet with `maker` when `popover` first opens.
    SheetHost(SheetPopover& popover, Maker maker, QWidget* parent = nullptr);

    // The sheet, made on the first call.
    QWidget* sheet();
    bool made() const { return sheet_ != nullptr; }

private:
    Maker maker_;
    QWidget* sheet_ = nullptr;
};
