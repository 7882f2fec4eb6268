#pragma once
// The small decorations drawn over a sticker's art: the unread badge, the muted badge, the white
// connection ring, a habit's progress ring with its streak badge, and the crown of the day. They are
// drawn once into one transparent layer whenever one of them changes, never per frame, so a resting
// sticker costs nothing for them. Positions are in points from the art's bottom-left corner, y up;
// `toLayer` turns them into the layer's pixels, in one place.
#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>

struct HabitRing {
    int count = 0, target = 0, streak = 0;
    friend bool operator==(const HabitRing&, const HabitRing&) = default;
};

struct StickerOverlays {
    int badgeCount = 0;                 // unread messages; 0 hides the badge
    bool badgeMuted = false;
    bool badgeMention = false;
    bool showsMuted = false;            // the bell of a muted conversation
    bool connected = false;             // a hover conversation is open on the sticker
    std::optional<HabitRing> ring;      // only on habit stickers
    bool crowned = false;               // the habit holds today's crown
    friend bool operator==(const StickerOverlays&, const StickerOverlays&) = default;

    bool isEmpty() const { return *this == StickerOverlays{}; }
};

namespace Overlays {
inline constexpr double kNewsDotSide = 17;   // points

// Where the news dot sits, and the unread badge that covers it.
QPointF newsDotPlace(QSizeF art);

// Where the muted badge's centre sits: at the lower right of the art. Its side, in points.
QPointF mutedPlace(QSizeF art);
inline constexpr double kMutedBadgeSide = 24;

// "@" for a mention, then the count, or "99+" from 100 up.
std::string badgeText(int count, bool mention);
// Grey for a muted conversation that does not mention the user, red otherwise.
QColor badgeFill(bool muted, bool mention);

// count / target within 0...1; a target of 0 or less is full as soon as anything is counted.
double ringProgress(const HabitRing& ring);
// "3/5".
std::string ringText(const HabitRing& ring);
// The ring's text size for its diameter: smaller once the text reaches four characters.
double ringTextSize(double diameter, std::string_view text);
// The disc's diameter and centre for an art of this size.
struct Disc {
    QPointF centre;
    double diameter;
};
Disc ringDisc(QSizeF art);

// How a ring change is shown: filled with an animation when the progress grows (from nothing too),
// the streak rolled up when it grows on a ring that was already there.
struct RingChange {
    bool animated = false, rolled = false;
};
RingChange ringChange(const std::optional<HabitRing>& before, const std::optional<HabitRing>& after);

// 0 for streaks of 2-6, 1 for 7-29, 2 for 30-99, 3 (gold) from 100.
int streakTier(int streak);
// The flame's height against the pill's, by tier.
double flameFactor(int tier);
// Stickers flicker out of step: a phase in seconds from the sticker's id.
double flickerPhase(std::string_view id);

// Streak milestones 3, 7, 14, 30, 50, 100 and 365 are levels 0 to 6; other days are none.
std::optional<int> milestoneLevel(int days);
// Taps of the celebration's haptic for a level.
int hapticTaps(int level);

// The white band that follows a face's silhouette at a small gap, with its margin in pixels; a
// null image when the face is empty.
struct Ring {
    QImage image;
    int margin = 0;
};
Ring connectionRing(const QImage& face);

// Animated values that stand in for the settled ones while an animation runs.
struct Presentation {
    std::optional<double> ringProgress;   // the arc's end while it fills
    double connectedOpacity = 1;          // the connection ring while it fades in
};
inline constexpr double kRingFillSeconds = 0.35;
inline constexpr double kConnectFadeSeconds = 0.25;
// Ease-out timing of t in 0...1.
double easeOut(double t);

// Points around the art the decorations may reach.
double layerMargin(QSizeF art);
// The decorations for an art of `art` points at `scale`, with `ring` the connectionRing image of
// its face (made once by the caller: it is the costly part): an image of (art + 2 × margin) points
// with the art centred, device pixel ratio `scale`. A null image when there is nothing to draw.
QImage draw(const StickerOverlays& overlays, QSizeF art, double scale, const QImage& ring,
           const Presentation& shown = {});
}
