#include "store/DeviceRegistry.h"

#include <sodium.h>

#include <cstring>
#include <span>

#include "Base/core/Hex.h"
#include "store/ServerDatabase.h"

namespace {
constexpr std::size_t kIdRandomBytes = 12;

std::string newDeviceId() {
    std::uint8_t random[kIdRandomBytes];
    randombytes_buf(random, sizeof random);
    return "dev_" + Hex::encode(random);
}
}

std::string DeviceRegistry::add(const Ed25519::PublicKey& key) {
    auto id = newDeviceId();
    database_.execute("INSERT INTO devices (id, public_key) VALUES (?, ?)", id,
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
