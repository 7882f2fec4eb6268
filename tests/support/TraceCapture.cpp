#include "support/TraceCapture.h"

#include <cstdlib>
#include <filesystem>

#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "Base/core/Trace.h"

namespace {
constexpr std::size_t kTimeWidth = 13;   // "HH:MM:SS.mmm "

// Before main, so the trace log is made over the scratch folder and never over the user's.
struct ScratchTraceFolder {
    TempDir dir;
    ScratchTraceFolder() { ::setenv("XDG_STATE_HOME", dir.path().c_str(), 1); }
    std::filesystem::path file() const { return dir / "Quillory" / "Logs" / "trace.log"; }
};

const ScratchTraceFolder& scratch() {
    static const ScratchTraceFolder folder;
    return folder;
}
const ScratchTraceFolder& kMadeBeforeMain = scratch();

std::string logText() {
    Trace::flush();
    return readFile(scratch().file());
}
}  // namespace

TraceCapture::TraceCapture() : start_(logText().size()) {}

std::vector<std::string> TraceCapture::lines() const {
    const auto text = logText().substr(start_);
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        const auto end = text.find('\n', from);
        const auto line = text.substr(from, end - from);
        out.push_back(line.size() >= kTimeWidth ? line.substr(kTimeWidth) : line);
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return out;
}

std::vector<std::string> TraceCapture::linesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& line : lines())
        if (line.starts_with(prefix)) out.push_back(std::move(line));
    return out;
}
