#pragma once
// What the messaging relay keeps, and nothing more: the people and the access codes that make them,
// each device's published encryption keys, each person's signed device log, the conversations with
// their members (a group also its signed change chain), the sealed envelopes waiting for each device,
// and each person's sealed own states with their versions. Every byte it holds of a message is sealed;
// it cannot read one.
//
// Kept in memory for the life of the server process: a test server starts empty, and `./run` signs
// everyone in again after a restart.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages/E2E/core/DeviceTrustRecords.h"

class RelayStore {
public:
    struct DeviceKeys {
        std::string personId;
        bool pending = true;                       // not yet accepted by the person's log
        std::string publicKey;                     // Ed25519, base64
        std::string encryptionKey, encryptionSig;  // base64
        std::optional<DeviceTrust::Device::Signed> signedKey;
        bool published = false;
    };
    struct Person {
        std::vector<DeviceTrust::Record> log;
        std::int64_t devicesVersion = 0;
        std::vector<std::string> devices;          // in the order they joined
    };
    struct Conversation {
        bool group = false;
        std::set<std::string, std::less<>> members;   // person ids that may read and post
        std::set<std::string, std::less<>> invited;
        std::int64_t epoch = 0;                       // groups: the epoch of the last change
        std::vector<nlohmann::json> changes;          // groups: the chain as posted
    };
    struct SealedState {
        std::int64_t version = 0;
        nlohmann::json body;                          // {"ciphertext", "wraps", ...} as posted
    };

    // A single-use access code; with a person it lets a further device of that person in (pending
    // until one of the person's devices endorses it), without one it makes a new person.
    std::string mintCode(std::optional<std::string> personId = std::nullopt);
    // The person the device now belongs to; nothing for an unknown or used code.
    std::optional<std::string> redeem(std::string_view code, std::string_view deviceId, std::string_view publicKey);

    std::optional<std::string> personOf(std::string_view deviceId) const;
    Person* person(std::string_view personId);
    DeviceKeys* device(std::string_view deviceId);
    // The person's devices as the keys answer lists them.
    nlohmann::json personKeys(std::string_view personId) const;
    // Every published, accepted device of these people, in a stable order.
    std::vector<std::pair<std::string, const DeviceKeys*>> devicesOf(const std::set<std::string, std::less<>>& people) const;
    // Numbers, chains and stores a record whose fields the caller checked.
    void append(std::string_view personId, DeviceTrust::Record record, std::string at);
    void bump(std::string_view personId);

    // A friend conversation between two people (made once; the same id for both after).
    std::string befriend(std::string_view a, std::string_view b);
    Conversation* conversation(std::string_view id);
    Conversation& makeGroup(std::string id);

    // Envelopes waiting, per device.
    std::map<std::string, std::vector<nlohmann::json>, std::less<>> mailboxes;
    std::map<std::string, std::map<std::string, SealedState, std::less<>>, std::less<>> sealed;   // person -> name
    std::int64_t nextEnvelope = 1;

private:
    std::map<std::string, std::optional<std::string>, std::less<>> codes_;
    std::map<std::string, Person, std::less<>> people_;
    std::map<std::string, DeviceKeys, std::less<>> devices_;
    std::map<std::string, Conversation, std::less<>> conversations_;
    std::map<std::pair<std::string, std::string>, std::string> friendships_;
};
