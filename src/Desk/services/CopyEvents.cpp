#include "Desk/services/CopyEvents.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "Api/services/Api.h"
#include "Api/services/DeviceIdentity.h"
#include "Api/core/ApiError.h"
#include "Base/core/AppPaths.h"
#include "Base/core/InternetDate.h"
#include "Base/core/JsonFile.h"
#include "Base/core/SystemLog.h"
#include "Base/core/Trace.h"
#include "Base/core/UserDefaults.h"
#include "platform/linux/SystemClock.h"

namespace {
constexpr std::string_view kPopularPrefix = "st_popular_";
constexpr std::string_view kBoardCopies = "boardCopies";
}  // namespace

CopyEvents& CopyEvents::shared() {
    static CopyEvents events(SystemClock::shared(), ApiClient::shared(), UserDefaults::standard());
    return events;
}

std::filesystem::path CopyEvents::defaultFile() { return AppPaths::data() / "copy-events.json"; }

CopyEvents::CopyEvents(Clock& clock, ApiClient& api, UserDefaults& defaults, std::filesystem::path file)
    : clock_(clock), api_(api), defaults_(defaults), file_(std::move(file)), alive_(std::make_shared<int>(0)) {}

CopyEvents::~CopyEvents() {
    if (pendingFlush_) clock_.cancel(*pendingFlush_);
}

std::string CopyEvents::timestamp(Clock::WallTime time) {
    return InternetDate::text(time, InternetDate::Fraction::milliseconds);
}

const std::vector<CopyEvent>& CopyEvents::queue() {
    load();
    return *queue_;
}

bool CopyEvents::counts(const std::string& stickerId) const {
    if (stickerId.starts_with(kPopularPrefix)) return true;
    const auto copies = defaults_.stringArray(kBoardCopies);
    return copies && std::ranges::find(*copies, stickerId) != copies->end();
}

void CopyEvents::record(const std::string& stickerId, const std::string& kind) {
    if (!counts(stickerId)) return;
    load();
    queue_->push_back({stickerId, kind, timestamp(clock_.now()), CopyEvent::kDesktop});
    if (queue_->size() > kMaxQueued) queue_->erase(queue_->begin(), queue_->end() - kMaxQueued);
    save();
    Trace::log("copy events: " + kind + " " + stickerId + " (" + std::to_string(queue_->size()) + " queued)");
    scheduleFlush();
}

void CopyEvents::scheduleFlush() {
    if (pendingFlush_) clock_.cancel(*pendingFlush_);
    pendingFlush_ = clock_.after(kFlushDelay, [this] {
        pendingFlush_.reset();
        // Runs on by itself; flush() never throws and watches for this queue going away.
        flush(false);
    });
}

void CopyEvents::load() {
    if (queue_) return;
    queue_.emplace();
    try {
        // A damaged file is kept aside by the read; the queue then starts afresh.
        if (auto stored = JsonFile::readAs<std::vector<CopyEvent>>(file_)) *queue_ = std::move(*stored);
    } catch (const std::exception& error) {
        Trace::log(std::string("copy events: the queue could not be read: ") + error.what());
    }
}

void CopyEvents::save() {
    try {
        std::filesystem::create_directories(file_.parent_path());
        JsonFile::write(file_, nlohmann::json(*queue_));
    } catch (const std::exception& error) {
        SystemLog::write(std::string("Quillory: could not save the copy events: ") + error.what());
    }
}

void CopyEvents::dropFront(std::size_t count) {
    // Events recorded while the batch was out sit behind it and stay.
    queue_->erase(queue_->begin(), queue_->begin() + static_cast<std::ptrdiff_t>(std::min(count, queue_->size())));
    save();
}

QCoro::Task<void> CopyEvents::flush(bool onlyIfRegistered) {
    if (sending_) co_return;
    load();
    if (queue_->empty()) co_return;
    if (onlyIfRegistered && !defaults_.string(DeviceIdentity::kDefaultsKey)) co_return;
    sending_ = true;
    const std::weak_ptr<int> alive = alive_;
    while (!queue_->empty()) {
        const auto size = std::min(kBatchSize, queue_->size());
        std::vector<CopyEvent> batch(queue_->begin(), queue_->begin() + static_cast<std::ptrdiff_t>(size));
        std::optional<ApiError> refused;
        std::optional<std::string> failure;
        try {
            co_await api_.sendCopyEvents(batch);
        } catch (const ApiError& error) {
            if (error.status == 400)
                refused = error;
            else
                failure = error.message;
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (alive.expired()) co_return;
        if (failure) {
            Trace::log("copy events: " + std::to_string(queue_->size()) + " kept for the next sync: " + *failure);
            break;
        }
        if (refused)
            SystemLog::write("Quillory: the server refused " + std::to_string(size) + " copy events (" + refused->code +
                             "); dropping them");
        else
            Trace::log("copy events: sent " + std::to_string(size));
        dropFront(size);
    }
    sending_ = false;
}
