// The plain JSON reading of documents from outside (server answers, files). What reads is written
// back by the stores as it is, so it must write, and read back to the same value and the same text.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = Fuzz::json(Fuzz::text(data, size));
    if (!value) return 0;
    Fuzz::requireWritable(*value, "a JSON document");
    const std::string written = value->dump();
    Fuzz::require(Fuzz::json(written)->dump() == written, "a JSON document writes differently the second time");
    return 0;
}
