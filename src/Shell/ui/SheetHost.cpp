#include "Shell/ui/SheetHost.h"

#include <utility>

#include <QVBoxLayout>

#include "Shell/ui/SheetPopover.h"

SheetHost::SheetHost(SheetPopover& popover, Maker maker, QWidget* parent) : QWidget(parent), maker_(std::move(maker)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&popover, &SheetPopover::opening, this, [this] { sheet(); });
}

QWidget* SheetHost::sheet() {
    if (!sheet_ && maker_) {
        sheet_ = std::exchange(maker_, {})().release();
        if (sheet_) {
            layout()->addWidget(sheet_);
            // The popover sizes itself right after this: the sizes cached by the layouts above must
            // already know the sheet.
            layout()->activate();
            updateGeometry();
        }
    }
    return sheet_;
}
