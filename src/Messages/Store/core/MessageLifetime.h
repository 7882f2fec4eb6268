#pragma once
// Messages between friends are not an archive. These rule sets say when a message goes and how its last
// hour reads, turn clicks on a friend's sticker into a rhythm of taps, and follow the timed words of a
// voice message. All are pure functions of their inputs and the time handed in.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Messages/Store/core/ChatMessage.h"
#include "Messages/Store/core/MessageDate.h"

namespace Disappearing {
inline constexpr std::int64_t kReadLifetimeSeconds = 86'400;
inline constexpr std::int64_t kUnreadLifetimeSeconds = 604'800;
inline constexpr std::int64_t kOwnUnreadLifetimeSeconds = 691'200;   // a day more, shown as not delivered
inline constexpr std::int64_t kNotDeliveredAfterSeconds = 604'800;
inline constexpr std::int64_t kLastHourSeconds = 3'600;

// Nothing for a message that never goes (a system line or a kept message).
std::optional<MessageDate> goesAt(const ChatMessage& message);
bool isGone(const ChatMessage& message, MessageDate now);
// The faint note of a read message in its last hour.
std::optional<std::string> lastHourNote(const ChatMessage& message, MessageDate now);
// An own message nobody read for a week; it stays on screen for one more day.
bool notDelivered(const ChatMessage& message, MessageDate now);
}

// The taps of one rhythm on a friend's sticker, in seconds of the caller's clock.
struct TapRecorder {
    static constexpr std::size_t kMaxTaps = 20;
    static constexpr double kMaxSpanSeconds = 6.0;
    static constexpr double kOverAfterSeconds = 1.2;
    static constexpr std::int64_t kMaxOffsetMs = 6'000;

    std::vector<double> times;

    bool isEmpty() const { return times.empty(); }
    std::size_t count() const { return times.size(); }

    // Records a tap; gives the offsets of the rhythm it closed, when it closed one (full or too long).
    std::optional<std::vector<std::int64_t>> tap(double at);
    // Whole milliseconds since the first tap; the first is always 0.
    std::vector<std::int64_t> offsets() const;
    bool isOver(double at) const;
    std::vector<std::int64_t> take();
    void drop(std::size_t last);

    // What a touch may carry: offsets 0 to 6,000 ms, ascending, at most 20.
    static std::vector<std::int64_t> sanitized(std::vector<std::int64_t> offsets);

    bool operator==(const TapRecorder&) const = default;
};

// The click state of one friend's sticker. A double-click sets pendingOpenAt; if it comes with only
// those two taps recorded, they are taken back and the conversation opens instead of a touch going out.
struct FriendClicks {
    TapRecorder recorder;
    std::optional<double> pendingOpenAt;
    bool operator==(const FriendClicks&) const = default;
};

namespace WordTrack {
// The word being spoken at a playback position: the last one started; nothing before the first.
std::optional<std::size_t> index(std::int64_t positionMs, const std::vector<ChatMessage::Word>& words);
std::string transcript(const std::vector<ChatMessage::Word>& words);
}
