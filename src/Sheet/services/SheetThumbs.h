#pragma once
// The sheet's pictures of stickers: the sticker lying flat with its two drop shadows and, for a
// glowing sticker, its night face and halo at the hour's level. They are made on one worker thread,
// never on the main thread, and kept up to a memory budget, least recently shown first out. A picture
// not made yet is nothing; `ready` says when it is. Art that cannot be read gives a failed picture,
// and the cell shows its placeholder box.
#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Desk/render/Sticker.h"
#include "Market/render/PopularEntry.h"
#include "Market/services/PopularBoard.h"

class Clock;

class SheetThumbs final : public QObject {
    Q_OBJECT
public:
    static constexpr double kLongSide = 66;
    static constexpr double kScale = 2;
    static constexpr double kBoxHeight = 72;
    static constexpr std::size_t kDefaultBudget = 48u << 20;

    struct Picture {
        QImage image;   // empty when the art could not be read
        bool failed() const { return image.isNull(); }
    };

    SheetThumbs(Clock& clock, PopularBoard pack, std::size_t budgetBytes = kDefaultBudget, QObject* parent = nullptr);
    ~SheetThumbs() override;

    // The picture when made; otherwise nothing, and it is queued.
    std::optional<Picture> sticker(const Sticker& sticker);
    // A Popular entry's picture, from the pack's art for the entry.
    std::optional<Picture> popular(const PopularEntry& entry);

    std::size_t bytes() const { return bytes_; }
    std::size_t count() const { return pictures_.size(); }
    // Runs the worker's queue dry and delivers its pictures (tests, render tools, benchmarks).
    void finish();

    // The sheet's picture of a sticker, made on the calling thread.
    static QImage render(const Sticker& sticker, double glowLevel);

Q_SIGNALS:
    void ready(const QString& key);

private:
    std::optional<Picture> lookup(const std::string& key);
    void store(const std::string& key, QImage image);
    double glowLevelNow() const;

    Clock& clock_;
    std::shared_ptr<PopularBoard> pack_;   // read on the worker only
    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::list<std::string> recent_;   // front: most recently shown
    struct Entry {
        Picture picture;
        std::list<std::string>::iterator age;
    };
    std::map<std::string, Entry> pictures_;
    std::set<std::string> queued_;
    QThreadPool worker_;
};
