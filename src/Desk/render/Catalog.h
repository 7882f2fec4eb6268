#pragma once
// The built-in sticker packs that ship in the resource folder beside the program: "<pack>/<pack>.json"
// lists the entries, "<pack>/<slug>/art.png" holds each entry's art.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Market/render/PopularEntry.h"
#include "Desk/render/Sticker.h"

namespace Catalog {
struct Pack {
    std::vector<PopularEntry> entries;   // the whole list, in file order
    std::vector<Sticker> stickers;       // the entries whose art could be read, in the same order
};

// Reads a pack. A pack that cannot be found, read or decoded gives empty lists and one system-log
// line; an entry whose art cannot be read keeps its entry but gets no sticker, with a system-log
// line unless `artOptional`. Never throws.
Pack load(const std::string& pack, bool artOptional);

// The pack's list alone, without reading any art; nothing (and no log line) when it is missing.
std::optional<std::vector<PopularEntry>> entries(const std::string& pack);
// The first picture of an art file, or nothing (with a trace line) when it is missing, undecodable,
// empty or larger than 8192 pixels on a side; the size is read from the header before decoding.
std::optional<QImage> readArt(const std::filesystem::path& path);
// The same checks of the header alone: the art, to be decoded when first drawn from.
std::optional<ArtImage> artFile(const std::filesystem::path& path);
// The art file of one entry in the resource folder, when a file is there.
std::optional<std::filesystem::path> bundledArtURL(const std::string& pack, const std::string& slug);
}
