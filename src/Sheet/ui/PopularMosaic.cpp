#include "Sheet/ui/PopularMosaic.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "Sheet/services/SheetThumbs.h"
#include "Sheet/ui/SheetStyle.h"

namespace {
const QString kStar = QStringLiteral("star.fill");
}

PopularMosaic::PopularMosaic(std::vector<PopularEntry> entries, SheetThumbs& thumbs, QColor tint, QWidget* parent)
    : QWidget(parent), entries_(std::move(entries)), thumbs_(thumbs), tint_(tint) {
    connect(&thumbs_, &SheetThumbs::ready, this, [this] { loadNext(); });
    loadNext();
}

bool PopularMosaic::ready() const {
    return std::all_of(entries_.begin(), entries_.end(), [&](const PopularEntry& e) { return images_.count(e.id) > 0; });
}

// Takes the pictures at hand and asks for the first one missing; the next is asked for when it
// arrives. A picture that cannot be had stays missing, and the tile stays a star.
void PopularMosaic::loadNext() {
    const bool wasReady = ready();
    for (const auto& entry : entries_) {
        if (images_.count(entry.id)) continue;
        const auto picture = thumbs_.popular(entry);
        if (!picture) break;
        if (!picture->failed()) images_[entry.id] = picture->image;
    }
    if (ready() != wasReady) updateGeometry();
    update();
}

QSize PopularMosaic::sizeHint() const {
    if (!ready()) return {kTile, kTile};
    const int cells = static_cast<int>(entries_.size()) + 1;
    const int rows = (cells + 1) / 2;
    return {2 * kThumb + kGap, rows * kThumb + (rows - 1) * kGap};
}

void PopularMosaic::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QSize size = sizeHint();
    const QPointF origin((width() - size.width()) / 2.0, (height() - size.height()) / 2.0);
    if (!ready()) {
        const QRectF tile(origin, QSizeF(kTile, kTile));
        QPainterPath path;
        path.addRoundedRect(tile, 10, 10);
        p.fillPath(path, tint_);
        SheetStyle::drawSymbol(p, kStar, QRectF(tile.center() - QPointF(10, 10), QSizeF(20, 20)), QColor(Qt::white));
        return;
    }
    auto cell = [&](int i) {
        return QRectF(origin + QPointF((i % 2) * (kThumb + kGap), (i / 2) * (kThumb + kGap)), QSizeF(kThumb, kThumb));
    };
    int i = 0;
    for (const auto& entry : entries_) {
        const QImage& image = images_.at(entry.id);
        QSizeF fitted = QSizeF(image.size()) / image.devicePixelRatio();
        fitted.scale(kThumb, kThumb, Qt::KeepAspectRatio);
        const QRectF box = cell(i++);
        p.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
    }
    const QRectF star = cell(i);
    SheetStyle::drawSymbol(p, kStar, QRectF(star.center() - QPointF(6.5, 6.5), QSizeF(13, 13)), tint_);
}
