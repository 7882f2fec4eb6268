#pragma once
// The one gate every sealed payload passes on its way in: messages, sealed group invitations, the user's
// own sealed state, to-do snapshots. It checks the format, the sender device, the right to speak, unwraps
// the content key, opens the body and, for format 2, freshness, replay, the commitment and an attached
// blob's hash, in that order, and answers with the plaintext or the step that refused and a short reason.
//
// Pure: what it needs about keys, trust, time and earlier messages comes in through its arguments. The
// format 1 cut-over and the memory of seen messages are the caller's.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "Base/core/Bytes.h"

namespace DeviceTrust {
inline constexpr std::int64_t kFormatOneGraceMs = 604'800'000;     // 7 days after the cut-over
inline constexpr std::int64_t kFreshnessWindowMs = 691'200'000;    // 8 days

// One received envelope.
struct Received {
    std::string conversationId;
    std::string senderPersonId;
    std::string senderDeviceId;
    std::string ref;                 // with the sender device, names the message for replay detection
    std::int64_t epoch = 0;
    std::string cls;                 // "message", "touch", ...
    std::string commitment;          // standard base64, or empty for classes without one
    std::int64_t sentAtMs = 0;
    Bytes body;                      // first byte: the format, 1 or 2
    Bytes wrapped;                   // the content key wrapped for this device, 85 bytes
    bool operator==(const Received&) const = default;
};

// The answer: the opened content, or the numbered step that refused and why.
class Opened {
public:
    struct Accept {
        int version = 0;
        Bytes plaintext;                 // a JSON object in UTF-8
        std::optional<Bytes> padded;     // format 2 only: the content exactly as sealed
        bool operator==(const Accept&) const = default;
    };
    struct Refuse {
        int step = 0;                    // 1 to 6
        std::string why;                 // "version", "sender", "speaker", "wrap", "content", "stale", ...
        bool operator==(const Refuse&) const = default;
    };

    static Opened accept(int version, Bytes plaintext, std::optional<Bytes> padded) {
        return Opened(Accept{version, std::move(plaintext), std::move(padded)});
    }
    static Opened refuse(int step, std::string why) { return Opened(Refuse{step, std::move(why)}); }

    bool isAccepted() const { return std::holds_alternative<Accept>(value_); }
    // Null for the other case.
    const Accept* accepted() const { return std::get_if<Accept>(&value_); }
    const Refuse* refused() const { return std::get_if<Refuse>(&value_); }
    bool operator==(const Opened&) const = default;

private:
    explicit Opened(std::variant<Accept, Refuse> value) : value_(std::move(value)) {}
    std::variant<Accept, Refuse> value_;
};

// The raw private key of this device's signed prekey with that id, or nothing when it is gone.
using PrivateSignedKey = std::function<std::optional<Bytes>(std::uint32_t keyId)>;
// For every person, the accepted devices and each one's raw X25519 public encryption key.
using AcceptedDevices = std::map<std::string, std::map<std::string, Bytes, std::less<>>, std::less<>>;
// True when the message of that sender device and reference was opened before.
using Seen = std::function<bool(std::string_view senderDeviceId, std::string_view ref)>;

// Never throws: every failure underneath ends as a refusal. Each function is called at most once,
// `privateSignedKey` in step 4 and `seen` in step 6. `cutMs` empty accepts format 1 without limit.
Opened open(const Received& received, std::string_view myDeviceId, const PrivateSignedKey& privateSignedKey,
            const AcceptedDevices& accepted, const std::set<std::string, std::less<>>& speakers, const Seen& seen,
            std::int64_t nowMs, std::optional<std::int64_t> cutMs, const std::optional<Bytes>& blob);
}
