#pragma once
// The loading shimmer and the grey placeholder box that carries it. While something waits for its
// data a soft band of light sweeps across its box; the band stands still (and is not drawn at all)
// when the user asked to reduce motion or in snapshot renders. Frames run on the injectable clock,
// only while the band is over the box and the box is in sight; a placeholder scrolled away starts
// again when it is next painted, and one that stopped loading costs nothing.
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>

class Clock;
class QPainter;
class QPainterPath;

class Shimmer {
public:
    static constexpr std::chrono::milliseconds kFrame{33};

    Shimmer(QWidget& host, Clock& clock, bool reduceMotion);
    ~Shimmer();
    Shimmer(const Shimmer&) = delete;
    Shimmer& operator=(const Shimmer&) = delete;

    bool still() const { return still_; }
    // The content came on screen: the band starts again before the leading edge. Does nothing when
    // still or already sweeping.
    void start();
    // The content left the screen or stopped loading: no more frames.
    void stop();
    bool sweeping() const { return sweeping_; }
    bool framePending() const { return timer_ != 0; }
    double phase() const;
    // Draws the band over `shape`, the content's own outline, so light shows only where it is drawn.
    void paint(QPainter& painter, const QPainterPath& shape) const;

private:
    void schedule();

    QWidget& host_;
    Clock& clock_;
    bool still_;
    bool sweeping_ = false;
    std::chrono::steady_clock::time_point since_{};
    std::uint64_t timer_ = 0;
};

// A grey rounded box of the size the real content will take, with the shimmer over it while shown.
class PlaceholderBox final : public QWidget {
public:
    // Without a width the box takes the width its container offers.
    PlaceholderBox(std::optional<double> width, double height, double radius, Clock& clock, bool reduceMotion,
                   QWidget* parent = nullptr);
    ~PlaceholderBox() override;

    const Shimmer& shimmer() const { return shimmer_; }
    QRectF box() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    std::optional<double> width_;
    double height_, radius_;
    Shimmer shimmer_;
};
