// What a trace line costs its caller, next to what a whole written line costs.
#include "Base/core/TraceLog.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace {
namespace fs = std::filesystem;

constexpr std::string_view kMessage = "sync: pulled 12 stickers from the server in 3 pages";

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "quillory-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("could not make a scratch folder");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The caller's side only: reading the clock, formatting the time, building the line and enqueueing.
// trace.log points at /dev/null, so the worker still opens, writes and closes per line without
// filling the disk. Only the calls are timed; draining the queue between iterations is not.
template <int Lines>
void BM_TraceLogCall(benchmark::State& state) {
    ScratchFolder folder;
    fs::create_symlink("/dev/null", folder.path() / TraceLog::kFileName);
    TraceLog log(folder.path());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Lines; ++i) log.log(kMessage);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        log.flush();
    }
    state.counters["per_line"] =
        benchmark::Counter(Lines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// A lone line wakes the sleeping worker; in a burst that wake-up is shared by the lines behind it.
BENCHMARK(BM_TraceLogCall<1>)->Name("BM_TraceLogCall/lone")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TraceLogCall<100>)->Name("BM_TraceLogCall/burst100")->UseManualTime()->Unit(benchmark::kMicrosecond);

// One line all the way into a real file: enqueue, wake the worker, open, append, close, report back.
void BM_TraceLogWrittenLine(benchmark::State& state) {
    ScratchFolder folder;
    TraceLog log(folder.path());
    for (auto _ : state) {
        log.log(kMessage);
        log.flush();
    }
}
BENCHMARK(BM_TraceLogWrittenLine)->Unit(benchmark::kMicrosecond);
}
