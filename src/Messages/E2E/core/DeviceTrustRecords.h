#pragma once
// A person's device trust log as the server hands it out: signed records that plant anchor devices,
// endorse, remove, contest and restore devices and add a recovery key, chained by their heads; and the
// person's published device list that the log has to vouch for. Every client replays the same bytes,
// so the statement and head texts here are fixed for good.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/core/Bytes.h"

namespace DeviceTrust {

// One record of a trust log. Every field may be missing so that one damaged record is judged by the
// replay instead of making the whole answer unreadable.
struct Record {
    std::optional<std::int64_t> seq;
    std::optional<std::string> kind;
    std::optional<std::string> deviceId;
    std::optional<std::string> publicKey;
    std::optional<std::string> by;
    std::optional<std::int64_t> refSeq;
    std::optional<std::int64_t> v;
    std::optional<std::string> prev;
    std::optional<std::string> sig;
    std::optional<std::string> encryptionKey;
    std::optional<std::string> at;
    std::optional<std::string> head;

    bool operator==(const Record&) const = default;
};

struct Device {
    // A signed prekey; the first in a device's list is the current one.
    struct Signed {
        std::int64_t id = 0;
        std::string key;
        std::int64_t createdAt = 0;
        std::string sig;

        bool operator==(const Signed&) const = default;
    };

    std::string deviceId;
    std::optional<std::string> platform;
    std::optional<std::string> status;   // "pending" while the device waits for approval
    std::string publicKey;
    std::optional<std::string> encryptionKey;
    std::optional<std::string> encryptionSig;
    std::optional<std::vector<Signed>> signedKeys;

    bool operator==(const Device&) const = default;
};

// The server's answer to a person's keys.
struct PersonKeys {
    std::string personId;
    std::optional<std::int64_t> devicesVersion;
    std::vector<Device> devices;
    std::optional<std::vector<Record>> trust;
    std::optional<std::string> head;

    bool operator==(const PersonKeys&) const = default;
};

void from_json(const nlohmann::json& j, Record& record);   // never fails on a missing key
void to_json(nlohmann::json& j, const Record& record);     // absent fields are left out
void from_json(const nlohmann::json& j, Device::Signed& key);
void to_json(nlohmann::json& j, const Device::Signed& key);
void from_json(const nlohmann::json& j, Device& device);
void to_json(nlohmann::json& j, const Device& device);
void from_json(const nlohmann::json& j, PersonKeys& keys);
void to_json(nlohmann::json& j, const PersonKeys& keys);

inline constexpr std::string_view kRoot = "root";
inline constexpr std::string_view kEndorse = "endorse";
inline constexpr std::string_view kRemove = "remove";
inline constexpr std::string_view kContest = "contest";
inline constexpr std::string_view kRestore = "restore";
inline constexpr std::string_view kRecovery = "recovery";
inline constexpr std::string_view kPending = "pending";

// The six record kinds.
const std::set<std::string, std::less<>>& kinds();

// The head of an empty log: 64 "0" characters.
inline constexpr std::string_view zeroHead = "0000000000000000000000000000000000000000000000000000000000000000";

// The bytes the record's `sig` signs for the log of `personId`; nothing for roots, unknown kinds and
// a format 1 endorsement without readable keys.
std::optional<Bytes> statement(std::string_view personId, const Record& record);

// The bytes hashed into the record's head on top of `previousHead`, and that head in lower-case hex.
Bytes headInput(std::string_view previousHead, const Record& record);
std::string recordHead(std::string_view previousHead, const Record& record);

// Whether the record carries the fields its kind needs before replay looks at its meaning.
bool wellFormed(const Record& record);

// A signature check over base64 texts; false for anything absent, unreadable or of the wrong length.
bool verify(const std::optional<std::string>& publicKey, const Bytes& signedBytes,
            const std::optional<std::string>& signature);

}
