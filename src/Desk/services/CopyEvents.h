#pragma once
// The queue of copy events: each time a popular sticker or a board copy is glued on the desktop or
// peeled off, one event is queued, kept in "copy-events.json" so nothing is lost across quits or
// offline spells, and sent to the server in batches. A burst of events goes out once, a few seconds
// after the last of them. Main thread only.
#include <QCoro/QCoroTask>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Api/core/CopyEvent.h"
#include "platform/Clock.h"

class ApiClient;
class UserDefaults;

class CopyEvents {
public:
    static constexpr std::size_t kMaxQueued = 2000;
    static constexpr std::size_t kBatchSize = 100;
    static constexpr Clock::Duration kFlushDelay{5'000};

    // Over the application's clock, the shared client, the standard defaults and the data folder.
    static CopyEvents& shared();
    // "copy-events.json" in the application's data folder.
    static std::filesystem::path defaultFile();

    CopyEvents(Clock& clock, ApiClient& api, UserDefaults& defaults, std::filesystem::path file = defaultFile());
    ~CopyEvents();
    CopyEvents(const CopyEvents&) = delete;
    CopyEvents& operator=(const CopyEvents&) = delete;

    // Queues `kind` (CopyEvent::kPlaced or kPeeled) for a popular sticker ("st_popular_…") or a board
    // copy listed under "boardCopies"; any other id records nothing. Schedules the flush.
    void record(const std::string& stickerId, const std::string& kind);
    // Sends the queue in batches. With `onlyIfRegistered`, nothing goes while the device has no id.
    // Never throws: refused batches are dropped, other failures keep the queue for the next flush.
    QCoro::Task<void> flush(bool onlyIfRegistered);

    // The queue, oldest first (loaded from the file on first use).
    const std::vector<CopyEvent>& queue();
    bool sending() const { return sending_; }
    bool flushScheduled() const { return pendingFlush_.has_value(); }
    const std::filesystem::path& file() const { return file_; }

    // "2026-10-12T10:00:00.000Z"
    static std::string timestamp(Clock::WallTime time);

private:
    void load();
    void save();
    void dropFront(std::size_t count);
    void scheduleFlush();
    bool counts(const std::string& stickerId) const;

    Clock& clock_;
    ApiClient& api_;
    UserDefaults& defaults_;
    std::filesystem::path file_;
    std::optional<std::vector<CopyEvent>> queue_;
    std::optional<Clock::TimerId> pendingFlush_;
    bool sending_ = false;
    std::shared_ptr<int> alive_;   // a flush under way checks it after each send
};
