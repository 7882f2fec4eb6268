#include "Desk/render/ArtImage.h"

#include <mutex>
#include <optional>
#include <utility>

#include "Desk/render/Catalog.h"

struct ArtImage::State {
    std::mutex lock;
    QImage image;                                  // guarded by lock
    std::optional<std::filesystem::path> file;     // set for art read from a file
    std::function<QImage()> draw;                  // set for art drawn in code
    std::string key;                               // what `draw` draws
    QSize size;
};

ArtImage::ArtImage(QImage image) {
    if (image.isNull()) return;
    state_ = std::make_shared<State>();
    state_->size = image.size();
    state_->image = std::move(image);
}

ArtImage ArtImage::drawn(std::string key, QSize size, std::function<QImage()> draw) {
    ArtImage art;
    art.state_ = std::make_shared<State>();
    art.state_->draw = std::move(draw);
    art.state_->key = std::move(key);
    art.state_->size = size;
    return art;
}

ArtImage ArtImage::file(std::filesystem::path path, QSize size) {
    ArtImage art;
    art.state_ = std::make_shared<State>();
    art.state_->file = std::move(path);
    art.state_->size = size;
    return art;
}

QImage ArtImage::image() const {
    if (!state_) return {};
    const std::lock_guard guard(state_->lock);
    if (state_->image.isNull() && state_->file) {
        if (auto read = Catalog::readArt(*state_->file)) state_->image = std::move(*read);
    } else if (state_->image.isNull() && state_->draw) {
        state_->image = state_->draw();
    }
    return state_->image;
}

bool ArtImage::operator==(const ArtImage& other) const {
    if (state_ == other.state_) return true;
    if (!state_ || !other.state_) return false;
    if (state_->file || other.state_->file) return state_->file == other.state_->file && state_->size == other.state_->size;
    if (state_->draw || other.state_->draw)
        return state_->draw && other.state_->draw && state_->key == other.state_->key && state_->size == other.state_->size;
    // Held images are never let go, so their keys can be read under both locks without a decode.
    const std::scoped_lock both(state_->lock, other.state_->lock);
    return state_->image.cacheKey() == other.state_->image.cacheKey();
}

QSize ArtImage::size() const { return state_ ? state_->size : QSize(); }

bool ArtImage::isDecoded() const {
    if (!state_) return false;
    const std::lock_guard guard(state_->lock);
    return !state_->image.isNull();
}

void ArtImage::release() const {
    if (!state_ || !(state_->file || state_->draw)) return;
    const std::lock_guard guard(state_->lock);
    state_->image = QImage();
}
