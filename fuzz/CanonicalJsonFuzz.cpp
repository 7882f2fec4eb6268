// The canonical JSON reader and writer on arbitrary text. Reading refuses with DecodeError only; what it
// reads writes as canonical text that reads again and writes to the very same bytes, since signatures
// are made over those bytes on one side and checked over them on the other.
#include <cstdint>
#include <string>

#include "Base/core/CanonicalJSON.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nlohmann::json value;
    try {
        value = CanonicalJSON::parse(Fuzz::text(data, size));
    } catch (const DecodeError&) {
        return 0;
    }
    const std::string canonical = CanonicalJSON::string(value);
    const Bytes bytes = CanonicalJSON::data(value);
    Fuzz::require(std::string(bytes.begin(), bytes.end()) == canonical, "data() is not the bytes of string()");
    nlohmann::json again;
    try {
        again = CanonicalJSON::parse(canonical);
    } catch (const DecodeError&) {
        Fuzz::broken("canonical text that does not read back");
    }
    Fuzz::require(CanonicalJSON::string(again) == canonical, "canonical text that is not canonical when read again");
    return 0;
}
