// The stored messaging state (the plain text inside state.sealed) on arbitrary JSON: the strict decoder
// refuses with DecodeError only, and a state that reads survives the store's write and read unchanged.
#include <cstdint>

#include "FuzzSupport.h"
#include "Messages/Store/core/MessagingState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto json = Fuzz::json(Fuzz::text(data, size))) Fuzz::decodeRoundTrip<MessageState>(*json, "messaging state");
    return 0;
}
