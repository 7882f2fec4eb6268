// placements.json on arbitrary JSON: the list reads or is refused with DecodeError, and a list that reads
// survives a save and a load unchanged, each id in its canonical UUID form.
#include <cstdint>
#include <vector>

#include "Base/core/Uuid.h"
#include "Desk/core/Placements.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto json = Fuzz::json(Fuzz::text(data, size));
    if (!json) return 0;
    const auto placements = Fuzz::decodeRoundTrip<std::vector<Placement>>(*json, "placements");
    if (!placements) return 0;
    for (const auto& placement : *placements)
        Fuzz::require(Uuid::canonical(placement.id) == placement.id, "a placement id not in canonical form");
    return 0;
}
