#include "Desk/render/Catalog.h"

#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include <QImage>
#include <QImageReader>
#include <QString>

#include "Base/core/AtomicFile.h"
#include "Base/core/JsonReader.h"
#include "Base/core/Decode.h"
#include "Base/core/SystemLog.h"
#include "Base/core/Trace.h"
#include "platform/MainBundle.h"

namespace Catalog {
namespace {
// Pack art is ours, but a broken build could ship anything; a picture that would need more memory
// than this is treated as missing rather than decoded.
constexpr int kArtAllocationLimitMB = 256;
// Sticker art is shown a few hundred pixels across; 8192 leaves room for any upload worth keeping.
constexpr int kArtSideLimit = 8192;

std::filesystem::path artPath(const std::filesystem::path& packFolder, const std::string& slug) {
    return packFolder / slug / "art.png";
}


// The pack's list, or nothing when it cannot be found, read or decoded.
std::optional<std::vector<PopularEntry>> readList(const std::filesystem::path& packFolder, const std::string& pack) {
    std::optional<std::string> bytes;
    try {
        bytes = AtomicFile::read(packFolder / (pack + ".json"));
    } catch (const FileError&) {
        return std::nullopt;
    }
    if (!bytes) return std::nullopt;
    const auto json = JsonReader::tryParse(*bytes);
    if (!json) return std::nullopt;
    try {
        return Decode::required<std::vector<PopularEntry>>(*json, "stickers");
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

Pack missingPack(const std::string& pack) {
    SystemLog::write("Quillory: the " + pack + " pack is missing from the bundle; build with scripts/build-app.sh");
    return {};
}
}

namespace {
// The header says how large the picture is: art no sticker could show is refused before a byte of it
// is decoded, so a huge or broken file costs neither time nor memory.
bool headerFits(QImageReader& reader, const std::string& name) {
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid()) {
        Trace::log("art: " + name + " is not a picture that can be read, so it is left out");
        return false;
    }
    if (size.width() > kArtSideLimit || size.height() > kArtSideLimit) {
        Trace::log("art: " + name + " is " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                   " pixels, larger than " + std::to_string(kArtSideLimit) + " on a side, so it is left out");
        return false;
    }
    return true;
}
}

std::optional<QImage> readArt(const std::filesystem::path& path) {
    QImageReader reader(QString::fromStdString(path.string()));
    reader.setAllocationLimit(kArtAllocationLimitMB);
    const std::string name = path.filename().string();
    if (!headerFits(reader, name)) return std::nullopt;
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        Trace::log("art: " + name + " could not be decoded (" + reader.errorString().toStdString() + "), so it is left out");
        return std::nullopt;
    }
    return image;
}

std::optional<ArtImage> artFile(const std::filesystem::path& path) {
    QImageReader reader(QString::fromStdString(path.string()));
    if (!headerFits(reader, path.filename().string())) return std::nullopt;
    return ArtImage::file(path, reader.size());
}

std::optional<std::vector<PopularEntry>> entries(const std::string& pack) {
    auto resources = MainBundle::resourceDir();
    if (!resources) return std::nullopt;
    return readList(*resources / pack, pack);
}

Pack load(const std::string& pack, bool artOptional) {
    auto resources = MainBundle::resourceDir();
    if (!resources) return missingPack(pack);
    const auto packFolder = *resources / pack;
    auto entries = readList(packFolder, pack);
    if (!entries) return missingPack(pack);

    Pack result;
    for (const auto& entry : *entries) {
        if (auto art = artFile(artPath(packFolder, entry.slug)))
            result.stickers.push_back(entry.sticker(std::move(*art)));
        else if (!artOptional)
            SystemLog::write("Quillory: art missing for " + pack + "/" + entry.slug);
    }
    result.entries = std::move(*entries);
    return result;
}

std::optional<std::filesystem::path> bundledArtURL(const std::string& pack, const std::string& slug) {
    auto resources = MainBundle::resourceDir();
    if (!resources) return std::nullopt;
    auto path = artPath(*resources / pack, slug);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path;
}
}
