#pragma once
// The Popular collection tile's picture: the first entries' small pictures and a star in a 2 × 2
// grid once every picture is at hand, and a plain star tile until then (or for good, when a picture
// cannot be had). Missing pictures are asked for one after another, never together.
#include <QColor>
#include <QImage>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "Market/render/PopularEntry.h"

class SheetThumbs;

class PopularMosaic final : public QWidget {
public:
    static constexpr int kThumb = 26, kGap = 3, kTile = 42;

    PopularMosaic(std::vector<PopularEntry> entries, SheetThumbs& thumbs, QColor tint, QWidget* parent = nullptr);

    // Every entry has its picture (true for no entries).
    bool ready() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void loadNext();

    std::vector<PopularEntry> entries_;
    SheetThumbs& thumbs_;
    QColor tint_;
    std::map<std::string, QImage> images_;
};
