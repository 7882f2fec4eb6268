// Manifests as the server sends them, on arbitrary bytes: decoding refuses with DecodeError only, and
// the canonical text of a manifest (the bytes the app keeps and checks signatures over) decodes too, to
// the same sticker. (Not always to an equal value: a whole number past 2^53 written as a double comes
// back as the integer its shortest digits spell, 188888888888888888e0 as 188888888888888900.)
#include <cstdint>
#include <optional>
#include <string>

#include "Api/core/Manifest.h"
#include "Base/core/CanonicalJSON.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = Fuzz::text(data, size);
    std::optional<Manifest> manifest;
    try {
        manifest = Manifest::decode(bytes);
    } catch (const DecodeError&) {
        return 0;
    }
    const std::string canonical = CanonicalJSON::string(CanonicalJSON::parse(bytes));
    std::optional<Manifest> again;
    try {
        again = Manifest::decode(canonical);
    } catch (const DecodeError& e) {
        Fuzz::broken(std::string("a manifest whose canonical text does not decode: ") + e.what());
    }
    Fuzz::require(again->id == manifest->id && again->title == manifest->title && again->kind == manifest->kind,
                  "a manifest that decodes differently from its canonical text");
    return 0;
}
