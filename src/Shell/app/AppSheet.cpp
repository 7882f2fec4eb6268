#include "Shell/app/AppSheet.h"

#include "Desk/services/Desktop.h"
#include "Sheet/services/SheetNav.h"
#include "Sheet/services/SheetThumbs.h"
#include "Sheet/ui/SheetView.h"
#include "Shell/ui/SheetHost.h"
#include "Shell/ui/SheetPopover.h"

AppSheet::AppSheet(std::vector<std::string> arguments, SheetRoom& room, UserDefaults& defaults, Clock& clock)
    : arguments_(std::move(arguments)), room_(room), defaults_(defaults), clock_(clock) {}

AppSheet::~AppSheet() = default;

AppDelegate::SheetMaker AppSheet::maker() {
    return [this](const SheetActions& actions) -> std::unique_ptr<QWidget> {
        Desktop* desktop = delegate_ ? delegate_->desktop() : nullptr;
        // The popover is made by the launch step before the sheet's.
        SheetPopover* popover = delegate_ ? delegate_->popover() : nullptr;
        if (!desktop || !popover) return AppDelegate::placeholderSheet(actions);
        return std::make_unique<SheetHost>(*popover, [this, desktop, popover, actions]() -> std::unique_ptr<QWidget> {
            thumbs_ = std::make_unique<SheetThumbs>(clock_, desktop->popular());
            auto sheet = std::make_unique<SheetView>(
                SheetView::Models{*desktop, *thumbs_, SheetNav::shared(), room_, defaults_, clock_, arguments_}, actions);
            QObject::connect(popover, &SheetPopover::closed, sheet.get(), &SheetView::popoverClosed);
            return sheet;
        });
    };
}
