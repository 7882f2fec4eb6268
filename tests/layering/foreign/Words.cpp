// Texts the screen-words check must refuse, and names it must let through.
#include "platform/Keychain.h"

void texts() {
    tr("Quillory's key in your Keychain is damaged");
    Trace::log("finishes: this Mac is signed in; " + name);
    tr("On %1", "Tooltip; %@ is the display's name");
    tr("Back to the sheet (⌘[)");
    //: Screen reader: a photo; %1$@ is who sent it
    service = "com.quillory.Keychain";
    tr("Machines and Docker are no faults");
}
