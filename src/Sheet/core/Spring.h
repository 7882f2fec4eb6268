#pragma once
// The lift of a hovered cell: a damped spring described as the toolkit describes it, by its response
// (the period of the undamped swing) and its damping fraction (1 settles without overshoot).
namespace Spring {
struct Motion {
    double response;          // seconds
    double dampingFraction;   // 0 < f
};
inline constexpr Motion kStickerCell{0.25, 0.6};
inline constexpr Motion kSmallCell{0.22, 0.55};

// How far the spring has travelled from 0 toward 1 after `seconds` (0 at the start, 1 at rest;
// it may pass 1 on the way when under-damped).
double progress(const Motion& motion, double seconds);
// Whether the motion is within a thousandth of rest, both in place and in speed.
bool settled(const Motion& motion, double seconds);
}
