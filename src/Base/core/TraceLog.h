#pragma once
// The machinery behind Trace::log: a trace log over one folder, written by its own worker thread.
// The application uses one process-wide instance (Trace.h); tests and benchmarks make their own.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

class TraceLog {
public:
    using Now = std::function<std::chrono::system_clock::time_point()>;

    static constexpr const char* kFileName = "trace.log";
    static constexpr const char* kOldFileName = "trace.old.log";
    // Decimal bytes; a file of exactly this size stays in place.
    static constexpr std::uintmax_t kRotateAboveBytes = 1'000'000;

    // Nothing touches `folder` until the first line is written; `now` is read on the caller's thread.
    explicit TraceLog(std::filesystem::path folder, Now now = &std::chrono::system_clock::now);
    // Writes what is still queued, then stops the worker.
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // Appends "HH:MM:SS.mmm <message>\n" (UTC time of this call). Returns at once; a line that cannot
    // be written is lost without a word.
    void log(std::string_view message) noexcept;
    // Waits until every line logged before this call has been written (or dropped).
    void flush() noexcept;

private:
    class Worker;
    Now now_;
    std::unique_ptr<Worker> worker_;
};
