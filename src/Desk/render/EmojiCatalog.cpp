#include "Desk/render/EmojiCatalog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <QTextLayout>

#include "Base/core/SystemLog.h"

namespace EmojiCatalog {
namespace {
constexpr char32_t kVariationSelector16 = 0xFE0F;   // asks for emoji style; the same emoji either way
constexpr int kArtSide = 1024;                       // pixels of the square art
constexpr int kEmojiPixelSize = 720;                 // the glyph's size, leaving room for the die-cut
constexpr int kCheckPixelSize = 32;                  // size of the one-line layout that asks the font
const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

std::string hex(char32_t scalar) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(scalar));
    return buffer;
}

std::optional<std::string> readWhole(std::string_view path) {
    std::ifstream in{std::string(path), std::ios::binary};
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}

// Fonts need the GUI application's font database; without one (command-line tools, core tests)
// nothing can be laid out or drawn, and the art stays an empty transparent square.
bool canDrawText() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Asked once: the font database lists every family on each call.
bool hasEmojiFont() {
    static const bool installed = QFontDatabase::families().contains(kEmojiFamily);
    return installed;
}

QFont emojiFont(int pixelSize) {
    QFont font = hasEmojiFont() ? QFont(kEmojiFamily) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    return font;
}

// Qt's font merging hands U+FE0F and the joiners of a sequence to a text font of their own, which
// splits an emoji the colour font draws whole; so the emoji font is asked alone.
QFont emojiFontAlone(int pixelSize) {
    QFont font = emojiFont(pixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// One colour glyph from the emoji font: a sequence the font lacks falls apart into several glyphs,
// and a character it lacks becomes glyph 0, the font's "missing" box.
bool drawable(const std::string& emoji) {
    if (!canDrawText() || !hasEmojiFont()) return false;
    static const QFont checkFont = emojiFontAlone(kCheckPixelSize);
    QTextLayout layout(QString::fromStdString(emoji), checkFont);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    if (runs.size() != 1) return false;
    const auto glyphs = runs.front().glyphIndexes();
    if (glyphs.size() != 1 || glyphs.front() == 0) return false;
    return runs.front().rawFont().familyName().toLower().contains(QLatin1String("emoji"));
}

void noteListMissing() {
    static std::once_flag noted;
    std::call_once(noted, [] {
        SystemLog::write("Quillory: emoji-test.txt missing from " + std::string(EmojiList::kEmojiTestPath) +
                         "; install unicode-data");
    });
}

// Made when the sheet first asks for the groups, with the font check that lays out every emoji once;
// the parsed list is dropped once the catalogue is made from it.
std::atomic<bool> catalogueMade{false};

const EmojiList::Catalogue& catalogue() {
    static const EmojiList::Catalogue built = [] {
        std::vector<EmojiList::FileGroup> file;
        if (const auto text = readWhole(EmojiList::kEmojiTestPath)) file = EmojiList::parseEmojiTest(*text);
        if (file.empty()) {
            noteListMissing();
            return EmojiList::Catalogue{};
        }
        return EmojiList::build(file, drawable);
    }();
    catalogueMade = true;
    return built;
}

// A launch restoring emoji stickers needs a few labels, not the list: until the catalogue is made,
// the labels are searched for in the file, which is read once for them and let go.
EmojiList::Names listNamesOf(const std::vector<std::string_view>& emoji) {
    EmojiList::Names found;
    if (catalogueMade) {
        const auto& names = catalogue().names;
        for (const auto one : emoji)
            if (const auto at = names.find(one); at != names.end()) found.insert(*at);
    } else if (const auto text = readWhole(EmojiList::kEmojiTestPath)) {
        for (const auto one : emoji)
            if (auto name = EmojiList::nameIn(*text, one)) found.insert_or_assign(std::string(one), std::move(*name));
    } else {
        noteListMissing();
    }
    return found;
}

// Read for the rare emoji the list does not name, and let go: the file is nearly 2 MB.
std::string unicodeNameOfFirstScalar(std::string_view emoji) {
    const auto scalars = QString::fromUtf8(emoji.data(), static_cast<qsizetype>(emoji.size())).toUcs4();
    if (scalars.isEmpty()) return {};
    const std::string unicodeData = readWhole(EmojiList::kUnicodeDataPath).value_or(std::string{});
    return EmojiList::unicodeName(unicodeData, scalars.front());
}

QImage art(const QString& text) {
    QImage image(kArtSide, kArtSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (text.isEmpty() || !canDrawText()) return image;

    // Anything the colour font cannot draw whole (a letter, an unknown sequence) may borrow from
    // other fonts rather than show the missing-glyph box.
    const QFont font = drawable(text.toStdString()) ? emojiFontAlone(kEmojiPixelSize) : emojiFont(kEmojiPixelSize);
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.boundingRect(text);
    if (bounds.isEmpty()) return image;
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The line box centred in the square, as text is measured and placed on the other desk.
    const QPointF origin((kArtSide - bounds.width()) / 2.0, (kArtSide - bounds.height()) / 2.0 + metrics.ascent());
    painter.drawText(origin, text);
    return image;
}
}

const std::vector<Group>& groups() { return catalogue().groups; }

const std::vector<std::string>& all() { return catalogue().all; }

std::vector<std::string> popular() {
    const auto& every = all();
    return {every.begin(), every.begin() + static_cast<std::ptrdiff_t>(std::min(every.size(), EmojiList::kPopularCount))};
}

std::string id(std::string_view emoji) {
    std::string result = "emoji_";
    bool first = true;
    const auto scalars = QString::fromUtf8(emoji.data(), static_cast<qsizetype>(emoji.size())).toUcs4();
    for (char32_t scalar : scalars) {
        if (scalar == kVariationSelector16) continue;
        if (!first) result += '_';
        result += hex(scalar);
        first = false;
    }
    return result;
}

std::string name(std::string_view emoji) {
    return EmojiList::displayName(emoji, listNamesOf({emoji}), unicodeNameOfFirstScalar);
}

namespace {
Sticker stickerNamed(const std::string& emoji, const EmojiList::Names& names) {
    const std::string stickerId = id(emoji);
    // Drawn when first shown: the colour font is large to load and each picture is 4 MiB, while a
    // launch restoring emoji stickers needs only their ids and names.
    ArtImage drawn = ArtImage::drawn(stickerId, QSize(kArtSide, kArtSide),
                                     [text = QString::fromStdString(emoji)] { return art(text); });
    return Sticker(stickerId, stickerId, EmojiList::displayName(emoji, names, unicodeNameOfFirstScalar), "gloss",
                   std::nullopt, std::move(drawn), emoji);
}
}

Sticker sticker(const std::string& emoji) { return stickerNamed(emoji, listNamesOf({emoji})); }

std::vector<Sticker> stickers(const std::vector<std::string>& emoji) {
    const EmojiList::Names names = listNamesOf(std::vector<std::string_view>(emoji.begin(), emoji.end()));
    std::vector<Sticker> made;
    made.reserve(emoji.size());
    for (const auto& one : emoji) made.push_back(stickerNamed(one, names));
    return made;
}
}
