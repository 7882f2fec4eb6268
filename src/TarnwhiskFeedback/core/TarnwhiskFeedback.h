#pragma once
// The feedback engine's reporter: who later reports are from. The rest of the engine lands with the
// feedback package, and with it the launch that starts the package and the hand-over of the device id
// after a registration: until then nothing is started, so nothing names the device.
#include <optional>
#include <string>

namespace TarnwhiskFeedback {
struct Reporter {
    std::optional<std::string> email, name, accountRef;
};

// Stores the reporter for later reports; all three absent clears it. Thread-safe.
void setReporter(std::optional<std::string> email, std::optional<std::string> name, std::optional<std::string> accountRef);
std::optional<Reporter> reporter();
}
