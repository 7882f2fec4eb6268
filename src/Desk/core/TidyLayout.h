#pragma once
// The grid arithmetic of Tidy Up and Snap to Grid: pure functions over global points (y up), points
// for sizes. Every place they give lies inside the rectangle they were given, however many stickers
// there are: the stickers shrink (to no less than a small floor) rather than leave the display.
#include <optional>
#include <string>
#include <vector>

#include "Base/core/Geometry.h"

namespace TidyLayout {
constexpr double kInset = 20;       // points kept clear along every edge of the area
constexpr double kGap = 20;         // points between a sticker and the edge of its cell
constexpr double kSmallest = 24;    // a tidied sticker's long side never goes below this

struct Item {
    std::string id;   // the placement's id
    Point center;
    double size = 0;  // long side
    bool operator==(const Item&) const = default;
};

struct Place {
    std::string id;
    Point center;
    double size = 0;
    bool operator==(const Place&) const = default;
};

struct Grid {
    int cols = 1, rows = 1;
    bool operator==(const Grid&) const = default;
};

struct Cells {
    std::vector<Point> centers;
    Size cell;
};

// Top row first, left to right; an item joins a row when its centre is within half the larger size
// of the row's first item's centre.
std::vector<Item> readingOrder(std::vector<Item> items);
// The columns and rows whose cells come nearest to square (ties to fewer columns).
Grid grid(int count, Size area);
// The cell centres, row by row from the top, and the cell size, inside `rect` inset by kInset.
Cells cells(int count, const Rect& rect);
// Where each item goes, in reading order; sizes shrink evenly so the largest fits its cell.
std::vector<Place> layout(const std::vector<Item>& items, const Rect& rect);
// The centre of the free cell nearest to `point` among the cells for `count` stickers; a cell is
// taken by another sticker's centre within half a cell of its own. Nothing when every cell is taken.
std::optional<Point> snap(Point point, int count, const std::vector<Point>& others, const Rect& rect);
}
