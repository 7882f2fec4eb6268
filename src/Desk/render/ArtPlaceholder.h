#pragma once
// What a sticker shows on the desk when its art cannot be drawn (a file that no longer decodes, or
// one refused as too large): a grey card with a picture mark, so the sticker can still be found,
// moved and removed. Drawn in code, the same every time.
#include <QImage>

namespace ArtPlaceholder {
inline constexpr int kSide = 256;
// The card, kSide pixels square, premultiplied ARGB.
QImage image();
}
