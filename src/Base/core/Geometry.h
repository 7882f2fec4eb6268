#pragma once
// Points, sizes and rectangles of the desk in global coordinates, in points, with the origin at the
// lower-left corner of the main display and y growing upward. The Qt edge (y down) converts in one
// place: the screens of the platform layer.
#include <algorithm>
#include <cmath>

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    Point center() const { return {midX(), midY()}; }
    Size size() const { return {width, height}; }
    // The mouse-in-rectangle rule: the lower and left edges belong to the rectangle, the upper and
    // right edges do not.
    bool contains(Point p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    bool intersects(const Rect& o) const {
        return x < o.maxX() && o.x < maxX() && y < o.maxY() && o.y < maxY() && width > 0 && height > 0 &&
               o.width > 0 && o.height > 0;
    }
    Rect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    static Rect centered(Point c, Size s) { return {c.x - s.width / 2, c.y - s.height / 2, s.width, s.height}; }
    bool operator==(const Rect&) const = default;
};

// Rounds to the nearest whole number, halves away from zero (window origins, icon positions).
inline double roundHalfAway(double v) { return std::round(v); }
