#include "Base/core/TraceLog.h"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Time = std::chrono::system_clock::time_point;

constexpr std::size_t kTimeWidth = 12;   // "HH:MM:SS.mmm"
using Stamp = std::array<char, kTimeWidth>;

void putTwoDigits(char* out, long value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

// The time of day in UTC, cut (not rounded) to the millisecond, so a line never claims a moment
// later than its call.
Stamp timeOfDay(Time at) {
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(at);
    const hh_mm_ss time{ms - floor<days>(ms)};
    const long millis = static_cast<long>(time.subseconds().count());
    Stamp text = {0, 0, ':', 0, 0, ':', 0, 0, '.', 0, 0, 0};
    putTwoDigits(&text[0], time.hours().count());
    putTwoDigits(&text[3], time.minutes().count());
    putTwoDigits(&text[6], static_cast<long>(time.seconds().count()));
    text[9] = static_cast<char>('0' + millis / 100);
    putTwoDigits(&text[10], millis % 100);
    return text;
}

// Lines queued back to back in one buffer. The caller and the worker swap whole batches, so once
// the buffers have grown to a busy moment's size, logging allocates nothing.
struct Batch {
    std::string bytes;
    std::vector<std::size_t> ends;   // where each line stops in `bytes`

    // All or nothing: only the reservations can throw, and they come before any change.
    void add(const Stamp& stamp, std::string_view message) {
        const std::size_t end = bytes.size() + kTimeWidth + 1 + message.size() + 1;
        bytes.reserve(end);
        ends.push_back(end);
        bytes.append(stamp.data(), kTimeWidth).append(1, ' ').append(message).append(1, '\n');
    }

    template <typename Each>
    void forEachLine(Each each) const {
        std::size_t start = 0;
        for (const std::size_t end : ends) {
            each(std::string_view(bytes).substr(start, end - start));
            start = end;
        }
    }

    // Keeps the buffers for the next batch, unless a rare flood made them large.
    void clear() {
        constexpr std::size_t kKeepBytes = 64 * 1024;
        if (bytes.capacity() > kKeepBytes) {
            *this = Batch{};
            return;
        }
        bytes.clear();
        ends.clear();
    }
};

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Opens only a file that exists. O_APPEND makes "move to the end" and "write" one step, so another
// copy of the program logging at the same moment cannot write over this line.
bool appendToExisting(const fs::path& file, std::string_view line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    writeAll(fd, line);
    ::close(fd);
    return true;
}

void createWith(const fs::path& file, std::string_view line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    writeAll(fd, line);
    ::close(fd);
}

// Once per run: the folder is made here and only here, so a folder removed while the program runs
// (Delete My Data) stays gone until the next start.
fs::path prepareFile(const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const fs::path file = folder / TraceLog::kFileName;
    std::error_code unreadable;
    const std::uintmax_t size = fs::file_size(file, unreadable);
    if (!unreadable && size > TraceLog::kRotateAboveBytes) {
        const fs::path old = folder / TraceLog::kOldFileName;
        fs::remove(old, ignored);
        fs::rename(file, old, ignored);
    }
    return file;
}
}

// One serial queue of finished lines and the thread that writes them, one open-write-close per line.
class TraceLog::Worker {
public:
    explicit Worker(fs::path folder) : folder_(std::move(folder)) {}
    ~Worker() { stop(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void enqueue(const Stamp& stamp, std::string_view message);
    void flush();

private:
    void run();
    void stop();
    void write(std::string_view line) noexcept;

    const fs::path folder_;
    std::optional<fs::path> file_;   // the worker's own: fixed by the first line of the run

    std::mutex mutex_;
    std::condition_variable wake_, progress_;
    Batch pending_;
    std::uint64_t enqueued_ = 0, finished_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

void TraceLog::Worker::enqueue(const Stamp& stamp, std::string_view message) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        wasEmpty = pending_.ends.empty();
        pending_.add(stamp, message);
        ++enqueued_;
    }
    // The worker sleeps only on an empty queue, and whoever filled it has woken it already: a burst
    // of lines costs one wake-up, not one per line.
    if (wasEmpty) wake_.notify_one();
}

void TraceLog::Worker::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = enqueued_;
    progress_.wait(lock, [&] { return finished_ >= target; });
}

void TraceLog::Worker::run() {
    Batch batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return !pending_.ends.empty() || stopping_; });
        if (pending_.ends.empty()) return;
        std::swap(batch, pending_);
        lock.unlock();
        batch.forEachLine([this](std::string_view line) { write(line); });
        const std::size_t count = batch.ends.size();
        batch.clear();
        lock.lock();
        finished_ += count;
        progress_.notify_all();
    }
}

void TraceLog::Worker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void TraceLog::Worker::write(std::string_view line) noexcept {
    try {
        if (!file_) file_ = prepareFile(folder_);
        if (!appendToExisting(*file_, line)) createWith(*file_, line);
    } catch (...) {
        // Out of memory while making a path: this line is lost, the next one tries again.
    }
}

TraceLog::TraceLog(fs::path folder, Now now)
    : now_(std::move(now)), worker_(std::make_unique<Worker>(std::move(folder))) {}

TraceLog::~TraceLog() = default;

void TraceLog::log(std::string_view message) noexcept {
    try {
        worker_->enqueue(timeOfDay(now_()), message);
    } catch (...) {
        // No memory or no thread: the line is lost, as the log promises, and the caller carries on.
    }
}

void TraceLog::flush() noexcept {
    worker_->flush();
}
