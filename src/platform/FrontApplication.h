#pragma once
// The application in front: the one whose window the window manager holds active. Support logs name
// it beside the sheet's opening, as focus trouble often comes from what was in front.
#include <optional>
#include <string>

class FrontApplication {
public:
    virtual ~FrontApplication() = default;
    // Its name as the desktop knows it, or nothing when no window is active or it cannot be read.
    virtual std::optional<std::string> name() const = 0;
};
