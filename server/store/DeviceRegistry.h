#pragma once
// The devices the server knows: the public key each registered, under the id the server handed out.
// That id is the one peers name the device by (the first 32 hex digits of its key's SHA-256). Rows an
// older server wrote under a random "dev_…" id stay as they are and keep answering under that id: the
// devices holding them sign with it, and a migration would turn them all into unknown devices at once.
#include <optional>
#include <string>
#include <string_view>

#include "Api/core/Ed25519.h"

class ServerDatabase;

class DeviceRegistry {
public:
    explicit DeviceRegistry(ServerDatabase& database) : database_(database) {}

    // The id a device with this key is registered under.
    static std::string idOf(const Ed25519::PublicKey& key);
    // Keeps the key under its id and answers the id: the same id for every registration of the same key,
    // a new one for a new key, as a reinstalled app that made a new key is a new device.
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
