#pragma once
// A sticker's art as its Sticker carries it: a picture held in memory, an art file read when
// something first draws from it, or a picture drawn in code (an emoji) when first drawn from. An upload is megabytes decoded (a 1024-pixel picture is
// 4 MiB) while the desk at rest needs none of it, so art read from a file is let go again once the
// sticker's pictures are built from it, and read again if a new size is ever asked for.
//
// Copies share one state, so releasing through one copy releases for all; the picture handed out is
// an implicitly shared QImage and stays valid for whoever holds it. Safe to use from the art cache's
// worker thread and the main thread at once.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QImage>
#include <QSize>

class ArtImage {
public:
    ArtImage() = default;
    // A picture held as given (made, downloaded, drawn in code); never let go.
    ArtImage(QImage image);
    // An art file whose header has been checked and says `size`; decoded on first use.
    static ArtImage file(std::filesystem::path path, QSize size);
    // A picture of `size` that `draw` makes on first use, on whichever thread asks first; `key` names
    // what it draws, so two arts of one key and size are the same art. `draw` must be safe to run off
    // the main thread and give the same picture each time.
    static ArtImage drawn(std::string key, QSize size, std::function<QImage()> draw);

    // The picture, decoded now if it is not in memory; a null image when the file no longer decodes
    // (with a trace line).
    QImage image() const;
    operator QImage() const { return image(); }

    // Known without decoding.
    QSize size() const;
    int width() const { return size().width(); }
    int height() const { return size().height(); }
    bool isNull() const { return size().isEmpty(); }

    // The same picture, told without decoding either: one shared art, the same file at the same size,
    // or the same held image.
    bool operator==(const ArtImage& other) const;

    // Whether the pixels are in memory now, and letting go of them for art read from a file or drawn.
    bool isDecoded() const;
    void release() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
