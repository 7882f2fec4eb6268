#pragma once
// Received pictures, read within limits: the header alone tells the size, and an image that claims
// more than the limits allow is refused before any pixel is decoded. What is decoded is made directly
// at the size asked for, so a large picture is never held whole in memory.
#include <optional>
#include <string>

#include <QByteArray>
#include <QImage>

namespace InboundImage {

inline constexpr int kMaxSide = 16'384;
inline constexpr qint64 kMaxArea = 64'000'000;

struct Info {
    int width = 0;
    int height = 0;
    std::string type;   // the decoder's name of the format ("png", "jpeg", ...)
    bool operator==(const Info&) const = default;
};

std::optional<Info> info(const QByteArray& bytes);
// The picture with its longer side at most maxSide (never enlarged), its orientation applied; nothing
// for bytes that are not a picture, or one over the limits.
std::optional<QImage> decode(const QByteArray& bytes, int maxSide);

}  // namespace InboundImage
