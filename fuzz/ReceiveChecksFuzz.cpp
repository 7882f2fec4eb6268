// An opened content as the sender wrote it, on arbitrary bytes: reading its stamps never throws, keeps
// only a stamp between 2020 and 2100, and only tokens of 1 to 128 bytes.
#include <cstdint>

#include "FuzzSupport.h"
#include "Messages/Backend/core/ReceiveChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto stamps = Fuzz::noThrow("reading stamps", [&] { return ReceiveChecks::stamps(ByteView(data, size)); });
    if (stamps.ts)
        Fuzz::require(*stamps.ts >= ReceiveChecks::kEarliestStampMs && *stamps.ts <= ReceiveChecks::kLatestStampMs,
                      "a stamp out of range");
    for (const auto& token : {stamps.fk, stamps.blobHash})
        if (token) Fuzz::require(!token->empty() && token->size() <= 128, "a token of the wrong size");
    return 0;
}
