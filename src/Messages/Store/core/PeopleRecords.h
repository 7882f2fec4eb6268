#pragma once
// What the people refresh learns about the user's own account besides friends and groups: a device of
// theirs that waits for approval, and their own sticker as the server holds it. Both live only in
// memory, travel to the messages service as Incoming values, and are read leniently: what does not
// read gives no record.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/core/Bytes.h"
#include "Messages/Store/core/MessageDate.h"

// A device of the person waiting for approval, with the code both screens show. This computer's own
// waiting entry has the code it shows and no keys.
struct PendingDevice {
    std::string deviceId;
    std::optional<std::string> platform;
    std::string fingerprint;
    std::optional<MessageDate> addedAt;
    Bytes publicKey, encryptionKey;

    // The person's waiting devices (entries of the "devices" list whose "status" is "pending", not this
    // computer's own) whose published keys check out, each with its code over the person and the
    // anchors digest. A device whose keys do not check out is left out with a trace line.
    static std::vector<PendingDevice> parse(const nlohmann::json& devices, const nlohmann::json& keys,
                                            const std::string& personId, ByteView anchors);

    bool operator==(const PendingDevice&) const = default;
};

// The user's own sticker as the server has it, so the messages service can tell whether to draw and
// upload it again.
struct OwnSelfie {
    std::string personId;
    std::int64_t version = 0;
    std::string kind;                       // "selfie", "placeholder" or "sticker"
    std::optional<bool> labelled;
    bool hasBareArt = false;
    std::optional<std::string> style;       // the look as JSON with sorted keys
    std::optional<std::string> labelStyle;  // the look's label style ("pill", "none", ...)

    // The person's "selfie" object; nothing unless "version" is a whole number above 0.
    static std::optional<OwnSelfie> parse(const nlohmann::json& selfie, std::string personId);

    bool operator==(const OwnSelfie&) const = default;
};
