// Draws the built-in sticker packs and synthesises the sticker sounds into the application's
// resource folder. Everything is made in code from fixed numbers, so running it again writes the
// same bytes; scripts/make-packs builds and runs it.
//
//   quillory-make-packs <resource folder> [--sheet <contact sheet png>]

#include "PackArt.h"
#include "SoundSynth.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kSide = 1024;
// The renderer grows a 30-pixel die-cut border around the art and cuts off what leaves the image.
constexpr int kMinMargin = 70;

struct Pack {
    std::string name;
    std::vector<PackArt> art;
};

QImage draw(const PackArt& art) {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kSide / 2.0, kSide / 2.0);
    Sketch sketch(painter);
    art.draw(sketch);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QRect opaqueBounds(const QImage& image) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(0);   // smallest file; the quality of a PNG is its compression effort
    if (!writer.write(image)) throw std::runtime_error("png: " + writer.errorString().toStdString());
    return bytes;
}

std::string entriesJson(const Pack& pack) {
    auto list = nlohmann::ordered_json::array();
    for (const PackArt& art : pack.art) {
        nlohmann::ordered_json e;
        e["id"] = "st_" + pack.name + "_" + art.slug;
        e["slug"] = art.slug;
        e["title"] = art.title;
        if (art.group) e["group"] = *art.group;
        if (art.target) e["target"] = *art.target;
        if (art.fan) e["fan"] = *art.fan;
        list.push_back(e);
    }
    nlohmann::ordered_json seed;
    seed["stickers"] = list;
    return seed.dump(2) + "\n";
}

// Every image checks its margin, so a drawing that grows too close to the edge fails the run.
void writePack(const QString& root, const Pack& pack, std::vector<QImage>& drawn) {
    const QString folder = root + "/" + QString::fromStdString(pack.name);
    QDir(folder).removeRecursively();
    for (const PackArt& art : pack.art) {
        const QImage image = draw(art);
        const QRect box = opaqueBounds(image);
        const int margin = std::min({box.left(), box.top(), kSide - 1 - box.right(), kSide - 1 - box.bottom()});
        std::printf("%-8s %-14s margin %3d px\n", pack.name.c_str(), art.slug.c_str(), margin);
        if (box.isNull() || margin < kMinMargin)
            throw std::runtime_error(pack.name + "/" + art.slug + ": art reaches within " +
                                     std::to_string(margin) + " px of the edge");
        writeFile(folder + "/" + QString::fromStdString(art.slug) + "/art.png", png(image));
        drawn.push_back(image);
    }
    const std::string json = entriesJson(pack);
    writeFile(folder + "/" + QString::fromStdString(pack.name) + ".json", QByteArray::fromStdString(json));
}

// The white die-cut border the app adds, approximated by stamping the silhouette in a circle.
QImage withBorder(const QImage& art) {
    QImage silhouette = art;
    {
        QPainter p(&silhouette);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(silhouette.rect(), Qt::white);
    }
    QImage out(art.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    for (int i = 0; i < 32; ++i) {
        const double a = i * 2 * 3.14159265358979 / 32;
        p.drawImage(QPointF(30 * std::cos(a), 30 * std::sin(a)), silhouette);
    }
    p.drawImage(0, 0, art);
    return out;
}

void writeSheet(const QString& path, const std::vector<QImage>& images) {
    constexpr int cell = 256, columns = 6;
    const int rows = static_cast<int>((images.size() + columns - 1) / columns);
    QImage sheet(cell * columns, cell * rows, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x9a, 0xa5, 0xb8));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const QRect to(static_cast<int>(i % columns) * cell, static_cast<int>(i / columns) * cell, cell, cell);
        p.drawImage(to, withBorder(images[i]));
    }
    p.end();
    sheet.save(path);
}

std::string originText(const std::vector<Pack>& packs) {
    std::string text =
        "# Origin of the bundled resources\n\n"
        "Every file listed here was made by Quillory's own code: the sticker art is drawn with\n"
        "QPainter vector shapes, gradients and paths, and the sounds are synthesised from sine\n"
        "tones and filtered noise with fixed seeds. No third-party artwork, fonts, photographs or\n"
        "sound samples are used. These files are under the same licence as the rest of Quillory.\n\n"
        "Regenerate them with `scripts/make-packs` (it builds the developer tool\n"
        "`quillory-make-packs` from `tools/make-packs/` and runs it); the output is byte-for-byte\n"
        "the same on every run with the same Qt and compiler.\n\n"
        "## Sounds\n\n"
        "- `sticker-press.wav`: a soft vinyl thump, 120 ms, 16-bit PCM mono 44.1 kHz.\n"
        "- `sticker-peel.wav`: a rising crackling peel, 350 ms, 16-bit PCM mono 44.1 kHz.\n";
    for (const Pack& pack : packs) {
        text += "\n## Pack \"" + pack.name + "\"\n\n`" + pack.name + "/" + pack.name +
                ".json` lists the stickers; each `" + pack.name +
                "/<slug>/art.png` is a 1024x1024 drawing with a transparent background.\n\n";
        for (const PackArt& art : pack.art) text += "- `" + art.slug + "`: " + art.title + "\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--sheet")) {
        std::fprintf(stderr, "usage: quillory-make-packs <resource folder> [--sheet <png>]\n");
        return 2;
    }
    try {
        const QString root = QString::fromLocal8Bit(argv[1]);
        const std::vector<Pack> packs{{"starter", starterArt()}, {"popular", popularArt()}};
        std::vector<QImage> drawn;
        for (const Pack& pack : packs) writePack(root, pack, drawn);
        writeFile(root + "/sticker-press.wav", SoundSynth::wav(SoundSynth::press(), 0.002, 0.015));
        writeFile(root + "/sticker-peel.wav", SoundSynth::wav(SoundSynth::peel(), 0.005, 0.03));
        writeFile(root + "/ORIGIN.md", QByteArray::fromStdString(originText(packs)));
        if (argc == 4) writeSheet(QString::fromLocal8Bit(argv[3]), drawn);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillory-make-packs: %s\n", e.what());
        return 1;
    }
    return 0;
}
