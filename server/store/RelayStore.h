#pragma once
// What the messaging relay keeps, and nothing more: the people and the access codes that make them,
// each device's published encryption keys, each person's signed device log, the conversations with
// their members (a group also its signed change chain), the sealed envelopes waiting for each device,
// and each person's sealed own states with their versions. Every byte it holds of a message is sealed;
// it cannot read one.
//
// Everything lives in the server's database, so a restarted server still holds whatever a client was
// told was stored. Each change is one transaction. Access codes are kept only as digests.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Messages/E2E/core/DeviceTrustRecords.h"

class ServerDatabase;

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
    };
    struct SealedState {
        std::int64_t version = 0;
        nlohmann::json body;                          // {"ciphertext", "wraps", ...} as posted
    };

    explicit RelayStore(ServerDatabase& database);

    // A single-use access code; with a person it lets a further device of that person in (pending
    // until one of the person's devices endorses it), without one it makes a new person.
    std::string mintCode(std::optional<std::string> personId = std::nullopt);
    // The person the device now belongs to; nothing for an unknown or used code.
    std::optional<std::string> redeem(std::string_view code, std::string_view deviceId, std::string_view publicKey);

    std::optional<std::string> personOf(std::string_view deviceId) const;
    std::optional<Person> person(std::string_view personId) const;
    std::optional<DeviceKeys> device(std::string_view deviceId) const;
    // Writes a device's keys and state back (the device must have joined through a code).
    void saveDevice(std::string_view deviceId, const DeviceKeys& keys);
    // The person's devices as the keys answer lists them.
    nlohmann::json personKeys(std::string_view personId) const;
    // Every published, accepted device of these people, in a stable order.
    std::vector<std::pair<std::string, DeviceKeys>> devicesOf(const std::set<std::string, std::less<>>& people) const;
    // Numbers, chains and stores a record whose fields the caller checked; answers it as stored.
    DeviceTrust::Record append(std::string_view personId, DeviceTrust::Record record, std::string at);
    void bump(std::string_view personId);

    // A friend conversation between two people (made once; the same id for both after).
    std::string befriend(std::string_view a, std::string_view b);
    std::optional<Conversation> conversation(std::string_view id) const;
    // Runs body in one transaction: everything it stores goes in, or nothing when it throws.
    void atomically(const std::function<void()>& body);

    // Keeps a group's members and epoch as the change leaves them, and the change in its chain; the
    // first change makes the group.
    void recordChange(std::string_view groupId, const Conversation& after, const nlohmann::json& change);
    // The chain's changes after an epoch, in order.
    std::vector<nlohmann::json> changes(std::string_view groupId, std::int64_t after) const;

    // Stores an envelope once, with one wrap for each device it waits for; answers its new id.
    std::string deliver(nlohmann::json envelope, const std::vector<std::pair<std::string, std::string>>& wraps);
    // The answer a device was given for the envelope it sent under `ref`: a client that lost the answer
    // and sends again gets it once more, and the envelope is not stored twice.
    std::optional<nlohmann::json> sentAnswer(std::string_view deviceId, std::string_view ref) const;
    struct Sent {
        std::string deviceId, ref, envelopeId, conversationId, personId;
    };
    void rememberSent(const Sent& sent, const nlohmann::json& answer);
    // The conversation of a message the person sent; nothing for a message of anyone else.
    std::optional<std::string> sentIn(std::string_view envelopeId, std::string_view personId) const;
    // The person takes a message back: the conversation it was in, when that person sent it. Devices
    // that have not taken it get, in its place, a marker that names it as taken back; those that have,
    // get the marker as a new pending entry. `waiting` names the devices that need to hear of it.
    std::optional<std::string> unsend(std::string_view envelopeId, std::string_view personId,
                                      const std::vector<std::string>& waiting);
    // Puts an envelope, as a device was handed it (its "id" and "wrapped" included), back in the
    // device's mailbox: what a misbehaving relay would do; tests replay and rewrite with it.
    void redeliver(std::string_view deviceId, const nlohmann::json& envelope);
    // The envelopes waiting for a device, oldest first, each with its own wrap as "wrapped".
    std::vector<nlohmann::json> pending(std::string_view deviceId) const;
    void acknowledge(std::string_view deviceId, const std::vector<std::string>& ids);

    // Sealed blobs of voice and file messages: kept whole, read only by the conversation's members.
    std::string storeBlob(std::string_view conversationId, std::span<const std::byte> sealed);
    struct Blob {
        std::string conversationId;
        std::vector<std::byte> sealed;
    };
    std::optional<Blob> blob(std::string_view id) const;

    std::optional<SealedState> sealed(std::string_view personId, std::string_view name) const;
    // Stores the next version of a sealed state; any version but the stored one plus one is refused
    // and answers the stored version.
    std::optional<std::int64_t> putSealed(std::string_view personId, std::string_view name, std::int64_t version,
                                          const nlohmann::json& body);

    // ---- Connections, selfies and who hears of whom: what the live pushes and the picture routes need.
    struct Connection {
        std::string id, requester, addressee;
        std::string status;                           // "pending", "active" or "ended"
        std::optional<std::string> conversationId;    // the friendship's conversation, once active
        const std::string& other(std::string_view person) const { return person == requester ? addressee : requester; }
    };
    // A request from one person to another; the open connection between them when there is one.
    Connection requestConnection(std::string_view requester, std::string_view addressee);
    std::optional<Connection> connection(std::string_view id) const;
    // The person's open connections (pending or active), oldest first.
    std::vector<Connection> connectionsOf(std::string_view personId) const;
    // The addressee's yes: the friendship and its conversation are made and the connection is active.
    Connection approve(const Connection& pending);
    // A declined request or an ended friendship: the friendship's conversation loses both people.
    Connection end(const Connection& open);
    // The active connection between two people: the one their friendship stands under.
    std::optional<std::string> connectionOf(std::string_view a, std::string_view b) const;
    // Every device of the person the relay knows, pending ones included, in the order they joined.
    std::vector<std::string> deviceIds(std::string_view personId) const;
    // Everyone who holds the person as a friend or shares a group with them (member or invited).
    std::set<std::string, std::less<>> watchers(std::string_view personId) const;
    struct Selfie {
        std::int64_t version = 0;
        std::string kind;                   // "selfie", or "placeholder" for a sticker drawn locally
        std::optional<bool> labelled;
        std::string name, ref;
        bool hasBare = false;
    };
    std::optional<Selfie> selfie(std::string_view personId) const;
    // Keeps the person's next selfie in place of the last one; answers it with its version.
    Selfie putSelfie(std::string_view personId, Selfie selfie, std::span<const std::byte> art,
                     std::optional<std::span<const std::byte>> bare);
    // The picture of the person's current selfie at that version (its bare form when asked).
    std::optional<std::vector<std::byte>> selfieArt(std::string_view personId, std::int64_t version, bool bare) const;
    // ---- People lists: what a person's own refresh reads back.
    // The conversations the person belongs to or is invited into, in a stable order.
    struct Membership {
        std::string conversationId;
        bool invited = false;
    };
    std::vector<Membership> conversationsOf(std::string_view personId) const;

private:
    std::vector<std::string> devicesIn(std::string_view personId) const;

    ServerDatabase& database_;
};
