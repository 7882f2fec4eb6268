#pragma once
// The messaging relay: access codes, device keys and each person's signed device log, conversation
// recipients, sealed envelopes with one wrap per device, group change chains and the sealed own state.
// Every route checks the host-bound signature of the calling device and that the device's person owns
// what it asks for; the relay stores only sealed bytes. server/PROTOCOL.md lists the paths.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
    // Envelopes of format 1 are refused unless a test or an old deployment lets them through.
    void setAcceptFormatOne(bool accept) { acceptFormatOne_ = accept; }

private:
    std::string isoNow() const;
    // Checks one signed change of a group by the calling device and keeps it; throws the refusal.
    void applyChange(const std::string& person, const std::string& device, const std::string& groupId,
                     const nlohmann::json& body);

    DeviceRegistry& devices_;
    SignedRequestVerifier& signatures_;
    std::unique_ptr<HostSignedVerifier> verifier_;
    RelayStore store_;
    bool acceptFormatOne_ = false;
};
