#include "Messages/Store/core/MessageLifetime.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Base/core/Localized.h"

namespace Disappearing {
namespace {

MessageDate after(MessageDate start, std::int64_t seconds) { return start + std::chrono::seconds(seconds); }

}

std::optional<MessageDate> goesAt(const ChatMessage& message) {
    if (message.kind == ChatMessage::Kind::system || message.kept) return std::nullopt;
    if (message.readAt) return after(*message.readAt, kReadLifetimeSeconds);
    return after(message.sentAt, message.mine ? kOwnUnreadLifetimeSeconds : kUnreadLifetimeSeconds);
}

bool isGone(const ChatMessage& message, MessageDate now) {
    const auto goes = goesAt(message);
    return goes && now >= *goes;
}

std::optional<std::string> lastHourNote(const ChatMessage& message, MessageDate now) {
    if (!message.readAt) return std::nullopt;
    const auto goes = goesAt(message);
    if (!goes) return std::nullopt;
    const double left = std::chrono::duration<double>(*goes - now).count();
    if (left <= 0 || left > static_cast<double>(kLastHourSeconds)) return std::nullopt;
    const auto minutes = std::max<long long>(1, static_cast<long long>(std::ceil(left / 60.0)));
    //: Faint note on a message in its last hour: it will be gone in this many minutes; %lld is the number of minutes, e.g. 40
    std::string note = LOCALIZED("Disappearing", "disappears in %lld min");
    if (const auto marker = note.find("%lld"); marker != std::string::npos)
        note.replace(marker, 4, std::to_string(minutes));
    return note;
}

bool notDelivered(const ChatMessage& message, MessageDate now) {
    return message.mine && !message.readAt && message.state != ChatMessage::State::failed &&
           now >= after(message.sentAt, kNotDeliveredAfterSeconds);
}

}

std::optional<std::vector<std::int64_t>> TapRecorder::tap(double at) {
    std::optional<std::vector<std::int64_t>> closed;
    if (!times.empty() && (times.size() >= kMaxTaps || at - times.front() > kMaxSpanSeconds)) closed = take();
    times.push_back(at);
    return closed;
}

std::vector<std::int64_t> TapRecorder::offsets() const {
    std::vector<std::int64_t> out;
    out.reserve(times.size());
    for (const double t : times) out.push_back(std::llround((t - times.front()) * 1000.0));
    return out;
}

bool TapRecorder::isOver(double at) const { return !times.empty() && at - times.back() >= kOverAfterSeconds; }

std::vector<std::int64_t> TapRecorder::take() {
    auto out = offsets();
    times.clear();
    return out;
}

void TapRecorder::drop(std::size_t last) { times.resize(times.size() - std::min(last, times.size())); }

std::vector<std::int64_t> TapRecorder::sanitized(std::vector<std::int64_t> offsets) {
    std::erase_if(offsets, [](std::int64_t ms) { return ms < 0 || ms > kMaxOffsetMs; });
    std::sort(offsets.begin(), offsets.end());
    if (offsets.size() > kMaxTaps) offsets.resize(kMaxTaps);
    return offsets;
}

namespace WordTrack {

std::optional<std::size_t> index(std::int64_t positionMs, const std::vector<ChatMessage::Word>& words) {
    const auto started = std::upper_bound(words.begin(), words.end(), positionMs,
                                          [](std::int64_t p, const ChatMessage::Word& w) { return p < w.s; });
    if (started == words.begin()) return std::nullopt;
    return static_cast<std::size_t>(started - words.begin()) - 1;
}

std::string transcript(const std::vector<ChatMessage::Word>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ' ';
        out += words[i].w;
    }
    return out;
}

}
