// File names and identifiers chosen by other people, on arbitrary bytes. A component is never empty,
// holds no separator, control or broken UTF-8, starts with no dot or space, has no surrounding white
// space, fits in 200 bytes, and is its own component. A ref is 8 to 64 of its characters; an extension
// is the end of the name after a dot.
#include <cstdint>
#include <string>

#include "Base/core/UnicodeSpace.h"
#include "FuzzSupport.h"
#include "Messages/Store/core/SafePath.h"

namespace {
bool isRefCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == ':' || c == '-';
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = Fuzz::text(data, size);
    const std::string name = SafePath::component(text, "fallback");
    Fuzz::require(!name.empty() && name.size() <= SafePath::kMaxComponentBytes, "a component empty or too long");
    Fuzz::require(name.find_first_of("/\\:") == std::string::npos, "a component with a separator");
    Fuzz::require(name.front() != '.' && name.front() != ' ', "a component starting with a dot or a space");
    Fuzz::require(UnicodeSpace::trimmed(name) == name, "a component with surrounding white space");
    for (char c : name) Fuzz::require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a component with a control");
    Fuzz::requireWritable(nlohmann::json(name), "a component");   // JSON takes only well-formed UTF-8
    Fuzz::require(SafePath::component(name, "other") == name, "a component that is not its own component");

    bool ref = text.size() >= 8 && text.size() <= 64;
    for (char c : text) ref = ref && isRefCharacter(c);
    Fuzz::require(SafePath::isRef(text) == ref, "isRef disagrees with its rule");

    const auto extension = SafePath::extension(text);
    Fuzz::require(extension.find_first_of("./") == std::string_view::npos, "an extension with a dot or a slash");
    Fuzz::require(extension.empty() || (text.size() > extension.size() && text.ends_with(extension) &&
                                        text[text.size() - extension.size() - 1] == '.'),
                  "an extension that is not the end of the name after a dot");
    return 0;
}
