#pragma once
// The messaging relay: access codes, device keys and each person's signed device log, conversation
// recipients, sealed envelopes with one wrap per device, group change chains and the sealed own state.
// Every route checks the host-bound signature of the calling device and that the device's person owns
// what it asks for; the relay stores only sealed bytes. server/PROTOCOL.md lists the paths.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/RelayStore.h"

class DeviceRegistry;
class ServerDatabase;
class HostSignedVerifier;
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
    // Envelopes of format 1 are refused unless a test or an old deployment lets them through.
    void setAcceptFormatOne(bool accept) { acceptFormatOne_ = accept; }

    // Where frames for a device's live socket go; a device without an open socket misses the frame
    // and finds what matters in its pending list.
    using Push = std::function<void(const std::string& device, const nlohmann::json& frame)>;
    void setPush(Push push) { push_ = std::move(push); }
    // One frame a device sent on its live socket ("ack", "read"); answers a refusal frame, if any.
    std::optional<nlohmann::json> liveFrame(const std::string& device, const nlohmann::json& frame);

private:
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
    bool acceptFormatOne_ = false;
    Push push_;
};
