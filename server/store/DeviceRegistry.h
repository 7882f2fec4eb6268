#pragma once
// The devices the server knows: the public key each registered, under the id the server handed out.
#include <optional>
#include <string>
#include <string_view>

#include "Api/core/Ed25519.h"

class ServerDatabase;

class DeviceRegistry {
public:
    explicit DeviceRegistry(ServerDatabase& database) : database_(database) {}

    // Keeps the key under a new id and answers the id. Every registration makes a new device, as a
    // reinstalled app with a new key is one.
    std::string add(const Ed25519::PublicKey& key);
    std::optional<Ed25519::PublicKey> publicKey(std::string_view id) const;
    // True when the device was there.
    bool remove(std::string_view id);

    // How many registrations this server took since it started, forgotten devices included.
    int registrations() const { return registrations_; }
    // Forgets every device, as a server that lost its database would.
    void forgetAll();

private:
    ServerDatabase& database_;
    int registrations_ = 0;
};
