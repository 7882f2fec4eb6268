#pragma once
// What the receive path believes of an opened content beyond its seal: the sender's stamps, whether an
// edit may change its original, which stored message a reaction, keep or reply names, and whether a
// downloaded blob is the one the content named.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/core/Bytes.h"
#include "Messages/Store/core/ChatMessage.h"

namespace ReceiveChecks {
inline constexpr std::size_t kMaxStampedContentBytes = 65'536;
inline constexpr std::int64_t kEarliestStampMs = 1'577'836'800'000;   // 2020-01-01
inline constexpr std::int64_t kLatestStampMs = 4'102'444'800'000;     // 2100-01-01
inline constexpr std::int64_t kEditStampWindowMs = 900'000;           // 15 minutes by the sender's clock
inline constexpr std::int64_t kEditServerWindowMs = 960'000;          // 16 minutes by the server's times

struct Stamps {
    std::optional<std::int64_t> ts;
    std::optional<std::string> fk;
    std::optional<std::string> blobHash;
    bool operator==(const Stamps&) const = default;
};
Stamps stamps(ByteView content);

// A token the receive path keeps: 1 to 128 UTF-8 bytes.
std::optional<std::string> token(const std::optional<std::string>& text);

bool editAccepted(const ChatMessage* original, const std::string& sender, const std::optional<std::string>& me,
                  const std::string& conversation, const std::optional<std::string>& cls, MessageDate sentAt,
                  std::optional<std::int64_t> ts);

// The id of the first message of the conversation whose server id or id is the target text.
std::optional<std::string> signalTarget(const std::vector<ChatMessage>& messages, const nlohmann::json* target,
                                        const std::string& conversation);

bool blobMatches(ByteView blob, const std::optional<std::string>& hash, int version);
}
