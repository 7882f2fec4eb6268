// A person's device trust log on arbitrary JSON. The records read or are refused with DecodeError and
// survive a round trip; replay never throws, with or without signature checks (the first byte picks),
// and replays the same log to the same meaning every time.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "Messages/E2E/core/TrustLogReplay.h"

// The switch that turns signature checks off exists for tests only; the fuzzer needs it to get past the
// signatures it cannot forge, into the rules.
struct DeviceTrust::SignatureChecksForTests {
    static SignatureChecks skipped() { return SignatureChecks(false); }
};

namespace {
constexpr std::int64_t kNowMs = 1'794'391'200'000;   // a day after the seeds' logs begin
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto checks = data[0] % 2 ? DeviceTrust::SignatureChecks::checked() : DeviceTrust::SignatureChecksForTests::skipped();
    const auto json = Fuzz::json(Fuzz::text(data + 1, size - 1));
    if (!json) return 0;
    const auto records = Fuzz::decodeRoundTrip<std::vector<DeviceTrust::Record>>(*json, "trust log");
    if (!records) return 0;
    const auto replay = [&] {
        return Fuzz::noThrow("replaying a trust log", [&] { return DeviceTrust::replay("pe_fuzz", *records, kNowMs, checks); });
    };
    Fuzz::require(replay() == replay(), "a replay that is not repeatable");
    return 0;
}
