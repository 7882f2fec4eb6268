#pragma once
// The screens double: a settable list of displays and a settable pointer.
#include <utility>
#include <vector>

#include "platform/Screens.h"

class FixedScreens final : public Screens {
public:
    FixedScreens() = default;
    explicit FixedScreens(std::vector<DeskDisplay> displays, Point mouse = {})
        : displays_(std::move(displays)), mouse_(mouse) {}

    void setDisplays(std::vector<DeskDisplay> displays) { displays_ = std::move(displays); }
    void setMouseLocation(Point mouse) { mouse_ = mouse; }

    std::vector<DeskDisplay> displays() const override { return displays_; }
    Point mouseLocation() const override { return mouse_; }

private:
    std::vector<DeskDisplay> displays_;
    Point mouse_;
};
