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

// Where the vector folder was looked for, and what was found: under QUILLORY_SHARED_DIR when that is
// set and nowhere else; otherwise, in this order, the checkout around the working directory (its
// "resources/fixtures/e2e", or a "shared/e2e", in the start and up to 11 ancestors), the resource
// folder beside the program ("resources/e2e", which the build fills), and the checkout around the
// program's own folder, so the self-test finds its files wherever it is started from.
struct Search {
    std::optional<std::filesystem::path> found;
    std::vector<std::string> looked;   // one line per place, for the failure to name
};
Search find(const std::optional<std::filesystem::path>& executable = std::nullopt);
Outcome run(const std::filesystem::path& directory);
}
