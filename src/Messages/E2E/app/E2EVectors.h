#pragma once
// The cross-client vector files run against this build's own functions, from the messaging self-test:
// the folder that holds them is found, each file is loaded, and every family's checks are counted.
// Families run here: HPKE in auth mode ("hpke-auth.json"), sealed envelopes and receive decisions
// ("envelope-v2.json"), statement bytes, heads, codes and recovery ("statements-v2.json"), trust-log replay and person checks with send decisions ("trust.json"), group
// chain signers ("group-chain.json"), and round trips of this build's own writer and reader.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace E2EVectors {
struct Outcome {
    int passed = 0;
    std::vector<std::string> failed;       // names of failed checks and files that did not load, in order
    std::map<std::string, int> counts;     // cases read, by family label
};

// The "e2e" vector folder: under QUILLORY_SHARED_DIR when that is set, else a "shared/e2e" found from
// the working directory or the executable upwards (the start and up to 11 ancestors each).
std::optional<std::filesystem::path> sharedDirectory(const std::optional<std::filesystem::path>& executable = std::nullopt);
Outcome run(const std::filesystem::path& directory);
}
