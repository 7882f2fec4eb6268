// A person's published keys as the server answers, on arbitrary JSON: the answer reads or is refused
// with DecodeError, survives a round trip, and checking it never throws. An answer that checks out
// checks out again against the pin it produced, and is the same answer as itself.
#include <cstdint>

#include "FuzzSupport.h"
#include "Messages/E2E/core/PersonKeyCheck.h"

namespace {
constexpr std::int64_t kNowMs = 1'794'391'200'000;   // a day after the seeds' logs begin
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto json = Fuzz::json(Fuzz::text(data, size));
    if (!json) return 0;
    Fuzz::decodeRoundTrip<DeviceTrust::Pin>(*json, "pin");
    const auto keys = Fuzz::decodeRoundTrip<DeviceTrust::PersonKeys>(*json, "person keys");
    if (!keys) return 0;
    Fuzz::require(DeviceTrust::sameAnswer(*keys, *keys), "an answer that differs from itself");
    const auto check = [&](const std::optional<DeviceTrust::Pin>& pin) {
        return Fuzz::noThrow("checking a person's keys", [&] { return DeviceTrust::checkPerson(pin, *keys, kNowMs); });
    };
    const auto first = check(std::nullopt);
    if (first.result == DeviceTrust::Result::ok && first.pin)
        Fuzz::require(check(first.pin).result == DeviceTrust::Result::ok, "an answer fails against the pin it produced");
    return 0;
}
