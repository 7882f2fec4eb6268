#pragma once
// Linux desktops share no interface for moving another program's desktop icons, so every request
// reports that icons cannot be moved here; the pusher then tells the user and leaves them alone.
#include "platform/DesktopIcons.h"

class LinuxDesktopIcons final : public DesktopIcons {
public:
    static constexpr int kErrorNumber = -1;
    static constexpr const char* kErrorMessage = "icons cannot be moved on this desktop";

    Reply count() override;
    Reply arrangement() override;
    Reply listing() override;
    Reply move(const std::vector<Move>& moves) override;
    bool openPermissionSettings() override;
};
