#pragma once
// Which devices may get the content key of a send. All or nothing: one device that fails refuses the
// whole send, so a message never quietly reaches only part of a person's devices.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Messages/E2E/core/DeviceTrustRecords.h"
#include "Messages/E2E/core/PersonKeyCheck.h"

namespace DeviceTrust {

enum class SendKind { friend_, group, notice, sealed };
std::optional<SendKind> sendKind(std::string_view rawValue);   // exact, case-sensitive
std::string_view rawValue(SendKind kind);

// One recipient device as the server lists it.
struct Recipient {
    std::string personId;
    std::string deviceId;
    std::string publicKey;
    std::string encryptionKey;
    std::string encryptionSig;
    std::optional<Device::Signed> signedKey;
    bool operator==(const Recipient&) const = default;
};

struct Decision {
    enum class Kind { send, refuse };
    Kind kind = Kind::refuse;
    std::vector<std::string> wraps;   // send: device ids in ascending byte order
    std::string reason;               // refuse: "third-person", "keys-bad" or "code-changed"

    static Decision send(std::vector<std::string> wraps) { return {Kind::send, std::move(wraps), {}}; }
    static Decision refuse(std::string reason) { return {Kind::refuse, {}, std::move(reason)}; }
    bool operator==(const Decision&) const = default;
};

// The same rules hold for every kind of send.
Decision sendDecision(SendKind kind, const std::set<std::string, std::less<>>& allowedPeople,
                      const std::vector<Recipient>& recipients, const std::map<std::string, Check>& people);

}
