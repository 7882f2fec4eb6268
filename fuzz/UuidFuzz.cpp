// UUID text on arbitrary bytes: what reads is the upper-case form of the text itself, 8-4-4-4-12
// hexadecimal digits, and reads again to itself.
#include <cstdint>
#include <string>

#include "Base/core/Uuid.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = Fuzz::text(data, size);
    const auto canonical = Uuid::canonical(text);
    if (!canonical) return 0;
    Fuzz::require(canonical->size() == 36, "a canonical UUID that is not 36 characters");
    for (std::size_t i = 0; i < 36; ++i) {
        const char c = (*canonical)[i];
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        Fuzz::require(hyphen ? c == '-' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), "a canonical UUID out of form");
        const char typed = text[i];
        Fuzz::require(c == (typed >= 'a' && typed <= 'f' ? static_cast<char>(typed - 'a' + 'A') : typed),
                      "a canonical UUID that is not the text in upper case");
    }
    Fuzz::require(Uuid::canonical(*canonical) == canonical, "a canonical UUID that does not read to itself");
    return 0;
}
