#include "store/DeviceRegistry.h"

#include <cstring>
#include <span>

#include "Messages/E2E/core/E2EStatements.h"
#include "store/ServerDatabase.h"

std::string DeviceRegistry::idOf(const Ed25519::PublicKey& key) { return E2E::deviceId(key); }

std::string DeviceRegistry::add(const Ed25519::PublicKey& key) {
    auto id = idOf(key);
    // The id follows from the key, so registering a key again finds the row it made the first time.
    database_.execute("INSERT INTO devices (id, public_key) VALUES (?, ?) ON CONFLICT (id) DO NOTHING", id,
                      std::as_bytes(std::span(key.data(), key.size())));
    ++registrations_;
    return id;
}

std::optional<Ed25519::PublicKey> DeviceRegistry::publicKey(std::string_view id) const {
    auto query = database_.prepare("SELECT public_key FROM devices WHERE id = ?");
    query.bind(1, id);
    if (!query.step()) return std::nullopt;
    const auto blob = query.blob(0);
    Ed25519::PublicKey key{};
    if (blob.size() != key.size()) return std::nullopt;
    std::memcpy(key.data(), blob.data(), key.size());
    return key;
}

bool DeviceRegistry::remove(std::string_view id) { return database_.execute("DELETE FROM devices WHERE id = ?", id) > 0; }

void DeviceRegistry::forgetAll() { database_.execute("DELETE FROM devices"); }
