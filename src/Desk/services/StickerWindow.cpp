#include "Desk/services/StickerWindow.h"

#include <cmath>

double stickerWindowSide(const StickerArt& art, double room) {
    const auto points = art.size();
    const double w = points.width() + 2 * art.pad + 2 * room;
    const double h = points.height() + 2 * art.pad + 2 * room;
    return std::ceil(std::hypot(w, h));
}
