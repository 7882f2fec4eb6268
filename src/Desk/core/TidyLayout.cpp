#include "Desk/core/TidyLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TidyLayout {
std::vector<Item> readingOrder(std::vector<Item> items) {
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.center.y != b.center.y) return a.center.y > b.center.y;
        return a.center.x < b.center.x;
    });
    std::vector<std::vector<Item>> rows;
    for (auto& item : items) {
        if (!rows.empty()) {
            const Item& first = rows.back().front();
            if (std::abs(item.center.y - first.center.y) <= std::max(item.size, first.size) / 2) {
                rows.back().push_back(std::move(item));
                continue;
            }
        }
        rows.push_back({std::move(item)});
    }
    std::vector<Item> ordered;
    ordered.reserve(items.size());
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(), [](const Item& a, const Item& b) { return a.center.x < b.center.x; });
        for (auto& item : row) ordered.push_back(std::move(item));
    }
    return ordered;
}

Grid grid(int count, Size area) {
    if (count <= 0 || !(area.width > 0) || !(area.height > 0)) return {std::max(count, 1), 1};
    Grid best{1, count};
    double bestScore = std::numeric_limits<double>::infinity();
    for (int c = 1; c <= count; ++c) {
        const int r = (count + c - 1) / c;
        if (static_cast<long long>(c) * (r - 1) >= count) continue;   // the last row would be empty
        const double score = std::abs(std::log((area.width / c) / (area.height / r)));
        if (score < bestScore - 1e-9) {
            bestScore = score;
            best = {c, r};
        }
    }
    return best;
}

Cells cells(int count, const Rect& rect) {
    const Rect inset = rect.insetBy(kInset, kInset);
    const Grid g = grid(count, inset.size());
    Cells result;
    result.cell = {inset.width / g.cols, inset.height / g.rows};
    result.centers.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < g.rows; ++i)
        for (int j = 0; j < g.cols && static_cast<int>(result.centers.size()) < count; ++j)
            result.centers.push_back({inset.minX() + (j + 0.5) * result.cell.width,
                                      inset.maxY() - (i + 0.5) * result.cell.height});
    return result;
}

std::vector<Place> layout(const std::vector<Item>& items, const Rect& rect) {
    if (items.empty()) return {};
    const auto ordered = readingOrder(items);
    const Cells grid = cells(static_cast<int>(ordered.size()), rect);
    double target = std::min(grid.cell.width, grid.cell.height) - kGap;
    if (!(target >= kSmallest)) target = kSmallest;   // also when not a number
    double largest = 0;
    for (const auto& item : ordered) largest = std::max(largest, item.size);
    const double scale = largest > 0 ? std::min(1.0, target / largest) : 1.0;
    std::vector<Place> places;
    places.reserve(ordered.size());
    for (std::size_t n = 0; n < ordered.size(); ++n)
        places.push_back({ordered[n].id, grid.centers[n], roundHalfAway(ordered[n].size * scale)});
    return places;
}

std::optional<Point> snap(Point point, int count, const std::vector<Point>& others, const Rect& rect) {
    const Cells grid = cells(std::max(count, 1), rect);
    std::optional<Point> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const Point& centre : grid.centers) {
        const bool taken = std::any_of(others.begin(), others.end(), [&](const Point& o) {
            return std::abs(o.x - centre.x) < grid.cell.width / 2 && std::abs(o.y - centre.y) < grid.cell.height / 2;
        });
        if (taken) continue;
        const double d = std::hypot(point.x - centre.x, point.y - centre.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = centre;
        }
    }
    return best;
}
}
