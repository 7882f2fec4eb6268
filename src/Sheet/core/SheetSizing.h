#pragma once
// How tall the sheet may be and how its scrolling body fits: the room on the screen where it opens,
// the body's height from the measured header, content and button, and the Your Stickers grid.
#include <optional>
#include <string>
#include <vector>

namespace SheetSizing {
inline constexpr double kNoScreenHeight = 872;
inline constexpr double kScreenMargin = 28;
inline constexpr double kUnmeasuredBody = 470;

// The fixed height after the first "--sheet-room", when a number follows it.
std::optional<double> roomOverride(const std::vector<std::string>& arguments);
// The room on a screen whose visible frame is that high (nothing: no screen at all).
double roomFor(std::optional<double> override, std::optional<double> visibleHeight);

struct Body {
    double height;
    bool scrolls;
};
// The body for the measured heights; a content height of 0 or less means nothing was measured yet.
Body body(double roomHeight, double header, double button, double content);

// The Your Stickers grid: 100 points a row plus 10, at least 110; capped at 260 (110 while the whole
// Popular pack or every emoji is shown) until the sheet has been shown.
double gridHeight(int rows, bool showingAll);
double shownGridHeight(std::size_t stickers, bool scrolling, bool showingAll);
}

// How often the sheet opened and how tall it may be; the sheet re-fits its body when `height` moves.
class SheetRoomRule {
public:
    SheetRoomRule(const std::vector<std::string>& arguments, std::optional<double> mainVisibleHeight);
    // One more opening; the height follows the screen only for a change of more than one point.
    // Returns whether `height` changed.
    bool update(std::optional<double> visibleHeight);

    double height() const { return height_; }
    int opened() const { return opened_; }
    std::optional<double> override() const { return override_; }

private:
    std::optional<double> override_;
    double height_;
    int opened_ = 0;
};
