#include "Desk/render/StickerOverlays.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace Overlays {
namespace {
constexpr double kPi = std::numbers::pi;
const QColor kRed(255, 59, 48);
const QColor kGrey(142, 142, 147);
const QColor kGreen(52, 199, 89);
const QColor kAccent(0, 122, 255);
constexpr double kBadgeHeight = 20;
constexpr double kMutedDiameter = 20;
constexpr std::array<int, 7> kMilestones = {3, 7, 14, 30, 50, 100, 365};

QFont boldFont(double pixelSize) {
    QFont font;
    font.setBold(true);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    return font;
}

// Art points, y up from the art's bottom-left corner, to the layer's points, y down.
struct Frame {
    QSizeF art;
    double margin;
    QPointF toLayer(QPointF p) const { return {margin + p.x(), margin + art.height() - p.y()}; }
};

void shadowedPill(QPainter& painter, const QRectF& rect, const QColor& fill, double borderWidth) {
    const double radius = rect.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawRoundedRect(rect.translated(0, 1), radius, radius);
    painter.setBrush(fill);
    painter.setPen(borderWidth > 0 ? QPen(Qt::white, borderWidth) : Qt::NoPen);
    painter.drawRoundedRect(rect, radius, radius);
}

void drawBadge(QPainter& painter, const Frame& frame, const StickerOverlays& o) {
    if (o.badgeCount <= 0) return;
    const QString text = QString::fromStdString(badgeText(o.badgeCount, o.badgeMention));
    const QFont font = boldFont(12);
    const double width = std::max(QFontMetricsF(font).horizontalAdvance(text) + 12, kBadgeHeight);
    const QPointF centre = frame.toLayer(newsDotPlace(frame.art));
    const QRectF pill(centre.x() - width / 2, centre.y() - kBadgeHeight / 2, width, kBadgeHeight);
    shadowedPill(painter, pill, badgeFill(o.badgeMuted, o.badgeMention), 2);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(pill, Qt::AlignCenter, text);
}

// A bell with a stroke through it, on a dark disc, at the lower right of the art.
void drawMuted(QPainter& painter, const Frame& frame) {
    const QPointF centre = frame.toLayer(mutedPlace(frame.art));
    const double r = kMutedDiameter / 2;
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(QColor(60, 60, 67));
    painter.drawEllipse(centre, r, r);
    QPainterPath bell;
    bell.moveTo(centre + QPointF(-5, 3));
    bell.cubicTo(centre + QPointF(-4, 1), centre + QPointF(-4, -5), centre + QPointF(0, -5.5));
    bell.cubicTo(centre + QPointF(4, -5), centre + QPointF(4, 1), centre + QPointF(5, 3));
    bell.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(bell);
    painter.drawEllipse(centre + QPointF(0, 4.5), 1.5, 1.5);
    painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + QPointF(-6, -6), centre + QPointF(6, 6));
}

QPainterPath flamePath(double width, double height) {
    QPainterPath path;   // tip at the top, round belly at the bottom, in a width × height box
    path.moveTo(width * 0.5, 0);
    path.cubicTo(width * 0.95, height * 0.35, width, height * 0.7, width * 0.5, height);
    path.cubicTo(0, height * 0.7, width * 0.05, height * 0.35, width * 0.5, 0);
    return path;
}

void drawStreak(QPainter& painter, const Frame& frame, const HabitRing& ring) {
    if (ring.streak < 2) return;
    const double side = std::min(frame.art.width(), frame.art.height());
    const int tier = streakTier(ring.streak);
    const double s = std::max(0.1 * side, 11.0);
    const QFont font = boldFont(s);
    const QString number = QString::number(ring.streak);
    const double t = QFontMetricsF(font).horizontalAdvance(number);
    const double h = 1.5 * s;
    const double f = 0.8 * h * flameFactor(tier);
    const double flameWidth = 0.72 * f;
    const QPointF topLeft = frame.toLayer({0, h});
    const QRectF pill(topLeft, QSizeF(t + flameWidth + s, h));
    shadowedPill(painter, pill, QColor(255, 255, 255, 240), 0);
    const QColor flame = tier == 3 ? QColor::fromRgbF(1, 0.78f, 0.2f) : QColor::fromRgbF(1, 0.42f, 0.1f);
    painter.save();
    painter.translate(pill.left() + 0.35 * s, pill.top() + (h - f) / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(flame);
    painter.drawPath(flamePath(flameWidth, f));
    painter.restore();
    painter.setPen(QColor::fromRgbF(0.15f, 0.15f, 0.15f));
    painter.setFont(font);
    painter.drawText(QRectF(pill.left() + 0.35 * s + flameWidth + 0.2 * s, pill.top() + (h - 1.25 * s) / 2, t + 2,
                            1.25 * s),
                     Qt::AlignLeft | Qt::AlignVCenter, number);
}

void drawRing(QPainter& painter, const Frame& frame, const HabitRing& ring, std::optional<double> shownProgress) {
    const Disc disc = ringDisc(frame.art);
    const double d = disc.diameter;
    const double w = std::max(0.13 * d, 3.0);
    const QPointF centre = frame.toLayer(disc.centre);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 64));
    painter.drawEllipse(centre + QPointF(0, 1), d / 2, d / 2);
    painter.setBrush(QColor(255, 255, 255, 240));
    painter.drawEllipse(centre, d / 2, d / 2);
    const double r = (d - w) / 2;
    const QRectF track(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(0.85f, 0.85f, 0.85f), w));
    painter.drawEllipse(track);
    const double progress = std::clamp(shownProgress.value_or(ringProgress(ring)), 0.0, 1.0);
    if (progress > 0) {
        const bool reached = ring.count >= std::max(ring.target, 1);
        painter.setPen(QPen(reached ? kGreen : kAccent, w, Qt::SolidLine, Qt::RoundCap));
        // From the top, clockwise: Qt counts sixteenths of a degree, anticlockwise positive.
        painter.drawArc(track, 90 * 16, -static_cast<int>(std::lround(progress * 360 * 16)));
    }
    const QString text = QString::fromStdString(ringText(ring));
    const double size = ringTextSize(d, ringText(ring));
    painter.setPen(QColor::fromRgbF(0.18f, 0.18f, 0.18f));
    painter.setFont(boldFont(size));
    painter.drawText(QRectF(centre.x() - d / 2, centre.y() - 0.625 * size, d, 1.25 * size), Qt::AlignCenter, text);
}

void drawCrown(QPainter& painter, const Frame& frame) {
    const double side = std::min(frame.art.width(), frame.art.height());
    const double c = std::max(0.2 * side, 14.0);
    const QPointF centre = frame.toLayer({frame.art.width() - 0.4 * c, frame.art.height() - 0.3 * c});
    painter.save();
    painter.translate(centre);
    painter.rotate(0.3 * 180 / kPi);   // y down here, so the crown leans left as it does y up
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(static_cast<int>(std::lround(c)));
    painter.setFont(font);
    painter.drawText(QRectF(-0.65 * c, -0.6 * c, 1.3 * c, 1.2 * c), Qt::AlignCenter, QStringLiteral("👑"));
    painter.restore();
}

// The face drawn around circles of the radius, so its silhouette grows by that much.
QImage grown(const QImage& enlarged, double radius) {
    QImage out(enlarged.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.drawImage(0, 0, enlarged);
    if (radius >= 0.5)
        for (double share : {1.0, 0.66, 0.33})
            for (int k = 0; k < 36; ++k) {
                const double angle = 2 * kPi * k / 36;
                painter.drawImage(QPointF(std::cos(angle) * radius * share, std::sin(angle) * radius * share), enlarged);
            }
    return out;
}
}

QPointF newsDotPlace(QSizeF art) {
    const double inset = kNewsDotSide * 0.35;
    return {art.width() - inset, art.height() - inset};
}

QPointF mutedPlace(QSizeF art) { return {0.85 * art.width(), 0.15 * art.height()}; }

std::string badgeText(int count, bool mention) {
    return (mention ? "@" : "") + (count < 100 ? std::to_string(count) : std::string("99+"));
}

QColor badgeFill(bool muted, bool mention) { return muted && !mention ? kGrey : kRed; }

double ringProgress(const HabitRing& ring) {
    if (ring.target <= 0) return ring.count > 0 ? 1 : 0;
    return std::clamp(static_cast<double>(ring.count) / ring.target, 0.0, 1.0);
}

std::string ringText(const HabitRing& ring) { return std::to_string(ring.count) + "/" + std::to_string(ring.target); }

double ringTextSize(double diameter, std::string_view text) { return (text.size() < 4 ? 0.32 : 0.27) * diameter; }

Disc ringDisc(QSizeF art) {
    const double side = std::min(art.width(), art.height());
    const double d = std::max(0.3 * side, 26.0);
    return {{art.width() - 0.42 * d, 0.42 * d}, d};
}

RingChange ringChange(const std::optional<HabitRing>& before, const std::optional<HabitRing>& after) {
    const double old = before ? ringProgress(*before) : 0;
    const double now = after ? ringProgress(*after) : 0;
    return {now > old, before.has_value() && (after ? after->streak : 0) > before->streak};
}

int streakTier(int streak) {
    if (streak >= 100) return 3;
    if (streak >= 30) return 2;
    if (streak >= 7) return 1;
    return 0;
}

double flameFactor(int tier) {
    static constexpr std::array<double, 4> kFactors = {0.78, 0.92, 1.06, 1.12};
    return kFactors[static_cast<std::size_t>(std::clamp(tier, 0, 3))];
}

double flickerPhase(std::string_view id) {
    std::uint32_t hash = 7;
    const auto scalars = QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size())).toUcs4();
    for (char32_t scalar : scalars) hash = hash * 31 + static_cast<std::uint32_t>(scalar);
    return static_cast<double>(hash % 1200) / 1000;
}

std::optional<int> milestoneLevel(int days) {
    const auto found = std::find(kMilestones.begin(), kMilestones.end(), days);
    if (found == kMilestones.end()) return std::nullopt;
    return static_cast<int>(found - kMilestones.begin());
}

int hapticTaps(int level) {
    static constexpr std::array<int, 7> kTaps = {1, 2, 2, 3, 3, 4, 4};
    return kTaps[static_cast<std::size_t>(std::clamp(level, 0, 6))];
}

Ring connectionRing(const QImage& face) {
    if (face.isNull() || face.height() <= 0) return {};
    const double h = face.height();
    const double gap = std::max(0.02 * h, 2.0);
    const double band = std::max(0.016 * h, 2.0);
    const int margin = static_cast<int>(std::ceil(gap + band)) + 4;
    QImage enlarged(face.width() + 2 * margin, face.height() + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    if (enlarged.isNull()) return {};
    enlarged.fill(Qt::transparent);
    {
        QImage plain = face;
        plain.setDevicePixelRatio(1);
        QPainter painter(&enlarged);
        painter.drawImage(margin, margin, plain);
    }
    QImage ring = grown(enlarged, gap + band);
    const QImage inner = grown(enlarged, gap);
    QPainter painter(&ring);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.drawImage(0, 0, inner);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(ring.rect(), Qt::white);
    painter.end();
    return {ring, margin};
}

double layerMargin(QSizeF art) { return std::ceil(0.15 * std::max(art.width(), art.height())) + 16; }

double easeOut(double t) {
    const double u = 1 - std::clamp(t, 0.0, 1.0);
    return 1 - u * u * u;
}

QImage draw(const StickerOverlays& overlays, QSizeF art, double scale, const QImage& ring, const Presentation& shown) {
    if (overlays.isEmpty() || art.isEmpty() || scale <= 0) return {};
    const Frame frame{art, layerMargin(art)};
    const QSize pixels(static_cast<int>(std::ceil((art.width() + 2 * frame.margin) * scale)),
                       static_cast<int>(std::ceil((art.height() + 2 * frame.margin) * scale)));
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return {};
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (overlays.connected && !ring.isNull()) {
        // The ring is made in the face's pixels and centred on the art, like the face itself.
        const QSizeF size(ring.size());
        const QPointF centre(pixels.width() / 2.0, pixels.height() / 2.0);
        painter.setOpacity(std::clamp(shown.connectedOpacity, 0.0, 1.0));
        painter.drawImage(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), ring);
    }
    painter.setOpacity(1);
    painter.scale(scale, scale);
    if (overlays.ring) {
        drawStreak(painter, frame, *overlays.ring);
        drawRing(painter, frame, *overlays.ring, shown.ringProgress);
    }
    if (overlays.crowned) drawCrown(painter, frame);
    if (overlays.showsMuted) drawMuted(painter, frame);
    drawBadge(painter, frame, overlays);
    painter.end();
    layer.setDevicePixelRatio(scale);
    return layer;
}
}
