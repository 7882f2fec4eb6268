#include "Sheet/services/SheetThumbs.h"

#include <QDateTime>
#include <QMetaObject>
#include <QCoreApplication>

#include <algorithm>

#include "Desk/core/Glow.h"
#include "Base/core/Allocator.h"
#include "Desk/services/ArtCache.h"
#include "platform/Clock.h"

namespace {
std::size_t cost(const QImage& image) { return static_cast<std::size_t>(std::max<qsizetype>(image.sizeInBytes(), 64)); }
}

SheetThumbs::SheetThumbs(Clock& clock, PopularBoard pack, std::size_t budgetBytes, QObject* parent)
    : QObject(parent), clock_(clock), pack_(std::make_shared<PopularBoard>(std::move(pack))), budget_(budgetBytes) {
    worker_.setMaxThreadCount(1);
    worker_.setExpiryTimeout(Allocator::kIdleThreadExpiryMs);
}

SheetThumbs::~SheetThumbs() { worker_.waitForDone(); }

QImage SheetThumbs::render(const Sticker& sticker, double glowLevel) {
    if (sticker.art.isNull()) return {};
    auto art = ArtCache::render(sticker, kLongSide, kScale);
    if (art->face.isNull()) return {};
    // Kept at the size the cell draws it (the picture fitted to its 72-point box), not with the art's
    // full margin resolution: a quarter less memory for every picture held.
    QImage picture = art->flatImage(glowLevel);
    const QSize box(static_cast<int>(kBoxHeight * kScale), static_cast<int>(kBoxHeight * kScale));
    if (picture.width() > box.width() || picture.height() > box.height()) {
        picture = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(kScale);
    }
    return picture;
}

double SheetThumbs::glowLevelNow() const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch()).count();
    const QTime time = QDateTime::fromMSecsSinceEpoch(ms).time();
    return Glow::level(time.hour() * 60 + time.minute() + time.second() / 60.0);
}

std::optional<SheetThumbs::Picture> SheetThumbs::lookup(const std::string& key) {
    auto it = pictures_.find(key);
    if (it == pictures_.end()) return std::nullopt;
    recent_.splice(recent_.begin(), recent_, it->second.age);
    return it->second.picture;
}

void SheetThumbs::store(const std::string& key, QImage image) {
    queued_.erase(key);
    if (auto it = pictures_.find(key); it != pictures_.end()) {
        bytes_ -= cost(it->second.picture.image);
        recent_.erase(it->second.age);
        pictures_.erase(it);
    }
    recent_.push_front(key);
    bytes_ += cost(image);
    pictures_.emplace(key, Entry{Picture{std::move(image)}, recent_.begin()});
    while (bytes_ > budget_ && recent_.size() > 1) {
        auto oldest = pictures_.find(recent_.back());
        bytes_ -= cost(oldest->second.picture.image);
        pictures_.erase(oldest);
        recent_.pop_back();
    }
    Q_EMIT ready(QString::fromStdString(key));
}

std::optional<SheetThumbs::Picture> SheetThumbs::sticker(const Sticker& sticker) {
    const std::string key = "sticker|" + sticker.id + "|" + sticker.finish;
    if (auto found = lookup(key)) return found;
    if (!queued_.insert(key).second) return std::nullopt;
    const double level = glowLevelNow();
    worker_.start([this, key, sticker, level] {
        QImage image = render(sticker, level);
        QMetaObject::invokeMethod(this, [this, key, image] { store(key, image); }, Qt::QueuedConnection);
    });
    return std::nullopt;
}

std::optional<SheetThumbs::Picture> SheetThumbs::popular(const PopularEntry& entry) {
    const std::string key = "popular|" + entry.id;
    if (auto found = lookup(key)) return found;
    if (!queued_.insert(key).second) return std::nullopt;
    const double level = glowLevelNow();
    auto pack = pack_;
    worker_.start([this, key, pack, id = entry.id, level] {
        auto local = pack->localSticker(id);
        QImage image = local ? render(*local, level) : QImage();
        QMetaObject::invokeMethod(this, [this, key, image] { store(key, image); }, Qt::QueuedConnection);
    });
    return std::nullopt;
}

void SheetThumbs::finish() {
    while (!queued_.empty()) {
        worker_.waitForDone();
        QCoreApplication::sendPostedEvents(this);
    }
}
