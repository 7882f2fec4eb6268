#include "Messages/Backend/render/InboundImage.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace InboundImage {

std::optional<Info> info(const QByteArray& bytes) {
    if (bytes.isEmpty()) return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const auto format = reader.format();
    if (format.isEmpty()) return std::nullopt;
    const auto size = reader.size();
    if (!size.isValid()) return std::nullopt;
    return Info{size.width(), size.height(), format.toStdString()};
}

std::optional<QImage> decode(const QByteArray& bytes, int maxSide) {
    const auto header = info(bytes);
    if (!header) return std::nullopt;
    const auto w = header->width, h = header->height;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || static_cast<qint64>(w) * h > kMaxArea) return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // A decoder must not allocate more than the area allowed, whatever the header claimed.
    reader.setAllocationLimit(static_cast<int>(kMaxArea * 4 / (1024 * 1024)) + 1);
    const int longer = std::max(w, h);
    const int side = std::max(1, std::min(maxSide, longer));
    if (side < longer) {
        const double scale = static_cast<double>(side) / longer;
        reader.setScaledSize(QSize(std::max(1, static_cast<int>(w * scale)), std::max(1, static_cast<int>(h * scale))));
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace InboundImage
