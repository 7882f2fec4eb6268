#include "Sheet/services/SheetNav.h"

SheetNav& SheetNav::shared() {
    static SheetNav* nav = new SheetNav;   // lives for the process, like the windows that ask it
    return *nav;
}
