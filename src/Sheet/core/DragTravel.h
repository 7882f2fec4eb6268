#pragma once
// Whether a press on a sheet cell became a drag: the pointer went more than four points from where
// the button went down. Only drag events are measured; once moved, a press stays moved.
#include <cmath>

class DragTravel {
public:
    static constexpr double kThreshold = 4;

    DragTravel(double x, double y) : x_(x), y_(y) {}
    void dragged(double x, double y) {
        if (std::hypot(x - x_, y - y_) > kThreshold) moved_ = true;
    }
    bool moved() const { return moved_; }

private:
    double x_, y_;
    bool moved_ = false;
};
