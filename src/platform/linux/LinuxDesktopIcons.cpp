#include "platform/linux/LinuxDesktopIcons.h"

namespace {
DesktopIcons::Reply refusal() {
    return {{}, DesktopIcons::Error{LinuxDesktopIcons::kErrorNumber, LinuxDesktopIcons::kErrorMessage}};
}
}  // namespace

DesktopIcons::Reply LinuxDesktopIcons::count() { return refusal(); }
DesktopIcons::Reply LinuxDesktopIcons::arrangement() { return refusal(); }
DesktopIcons::Reply LinuxDesktopIcons::listing() { return refusal(); }
DesktopIcons::Reply LinuxDesktopIcons::move(const std::vector<Move>&) { return refusal(); }
bool LinuxDesktopIcons::openPermissionSettings() { return false; }
