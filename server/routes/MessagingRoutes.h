#pragma once
// The messaging relay: access codes, device keys and each person's signed device log, conversation
// recipients, sealed envelopes with one wrap per device, group change chains and the sealed own state.
// Every route checks the host-bound signature of the calling device and that the device's person owns
// what it asks for; the relay stores only sealed bytes. server/PROTOCOL.md lists the paths.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Base/core/Bytes.h"
#include "Messages/Store/core/GroupChain.h"
#include "store/RelayStore.h"

class DeviceRegistry;
class ServerDatabase;
class HostSignedVerifier;
class ServerRequest;
class ServerRouter;
class SignedRequestVerifier;

class MessagingRoutes {
public:
    MessagingRoutes(ServerDatabase& database, DeviceRegistry& devices, SignedRequestVerifier& signatures,
                    std::function<std::uint16_t()> port);
    ~MessagingRoutes();
    MessagingRoutes(const MessagingRoutes&) = delete;
    MessagingRoutes& operator=(const MessagingRoutes&) = delete;

    void addTo(ServerRouter& router);

    RelayStore& store() { return store_; }
    // The check of a calling device's signature, shared with the people routes.
    HostSignedVerifier& verifier() { return *verifier_; }

    // Where frames for a device's live socket go; a device without an open socket misses the frame
    // and finds what matters in its pending list.
    using Push = std::function<void(const std::string& device, const nlohmann::json& frame)>;
    void setPush(Push push) { push_ = std::move(push); }
    // One frame a device sent on its live socket ("ack", "read"); answers a refusal frame, if any.
    std::optional<nlohmann::json> liveFrame(const std::string& device, const nlohmann::json& frame);

    // ---- People on the live socket: friendships, group members, selfies and device lists
    // A person's current selfie as frames and lists carry it, its pictures under addresses this relay
    // signed for a day; null when the person has none.
    nlohmann::json selfieObject(const std::string& person) const;
    // The group's state as every member replays its chain.
    GroupChain::Result replay(const std::string& groupId) const;
    // A connection as `viewer` sees it, the same in the lists and in the live frames.
    nlohmann::json connectionEntry(const RelayStore::Connection& connection, std::string_view viewer) const;
    // A person in a conversation's members list: id, status, selfie, and the name when the relay knows one.
    nlohmann::json memberEntry(const std::string& person, std::string_view status) const;
    // A group member's role as the replayed chain gives it: "owner", "admin" or "member".
    static std::string_view roleIn(const GroupChain::Result& group, const std::string& person);
    static constexpr std::int64_t kArtAddressLifeSeconds = 24 * 60 * 60;
    static constexpr std::size_t kMaxSelfieBytes = 8 << 20;   // one picture, PNG

private:
    // The device behind a signed call, and the person it belongs to.
    struct Caller {
        std::string device, person;
    };
    Caller callerOf(const ServerRequest& request);
    void addPeopleRoutes(ServerRouter& router);
    // Sends the frame to every device of these people but `except`.
    void pushToPeople(const std::set<std::string, std::less<>>& people, const nlohmann::json& frame,
                      std::string_view except = {});
    void pushConnection(const RelayStore::Connection& connection);
    // After a group's members changed: the members list to everyone in it, and a frame without one to
    // whoever left it, so that their lists are read again.
    void pushMembers(const std::string& groupId, const std::set<std::string, std::less<>>& before);
    void pushDevices(const std::string& person);
    std::string artSignature(std::string_view path, std::int64_t expires) const;

    std::string isoNow() const;
    // Checks one signed change of a group by the calling device and keeps it; throws the refusal.
    // Tells the other devices of a conversation's members how far a person read it.
    void forwardRead(const std::string& device, const std::string& person, const std::string& conversationId,
                     std::int64_t seq);
    void applyChange(const std::string& person, const std::string& device, const std::string& groupId,
                     const nlohmann::json& body);

    DeviceRegistry& devices_;
    SignedRequestVerifier& signatures_;
    std::unique_ptr<HostSignedVerifier> verifier_;
    RelayStore store_;
    Push push_;
    Bytes artKey_;   // signs picture addresses; new with each start, as the addresses last a day at most
};
