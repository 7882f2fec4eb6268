#include "Sheet/core/SheetSizing.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace SheetSizing {

std::optional<double> roomOverride(const std::vector<std::string>& arguments) {
    auto it = std::find(arguments.begin(), arguments.end(), "--sheet-room");
    if (it == arguments.end() || std::next(it) == arguments.end()) return std::nullopt;
    const std::string& text = *std::next(it);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

double roomFor(std::optional<double> override, std::optional<double> visibleHeight) {
    if (override) return *override;
    return visibleHeight ? *visibleHeight - kScreenMargin : kNoScreenHeight;
}

Body body(double roomHeight, double header, double button, double content) {
    const double room = std::max(roomHeight - header - button - 150, 200.0);
    const double height = content > 0 ? std::min(std::max(60.0, std::ceil(content)), room) : std::min(kUnmeasuredBody, room);
    return {height, content > room + 0.5};
}

double gridHeight(int rows, bool showingAll) {
    const double natural = std::max(110.0, rows * 100.0 + 10);
    return std::min(showingAll ? 110.0 : 260.0, natural);
}

double shownGridHeight(std::size_t stickers, bool scrolling, bool showingAll) {
    const int rows = static_cast<int>((stickers + 2) / 3);
    return scrolling ? std::max(110.0, rows * 100.0 + 10) : gridHeight(rows, showingAll);
}
}

SheetRoomRule::SheetRoomRule(const std::vector<std::string>& arguments, std::optional<double> mainVisibleHeight)
    : override_(SheetSizing::roomOverride(arguments)), height_(SheetSizing::roomFor(override_, mainVisibleHeight)) {}

bool SheetRoomRule::update(std::optional<double> visibleHeight) {
    ++opened_;
    const double target = SheetSizing::roomFor(override_, visibleHeight);
    if (std::abs(target - height_) <= 1) return false;
    height_ = target;
    return true;
}
