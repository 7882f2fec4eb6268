#pragma once
// The messaging service's items in the keychain: the message store's data key and this device's
// encryption key ring, both generic passwords of one service.
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/Keychain.h"

// The store's data key could not be had: the keychain could not be asked, or it would not keep a new
// key. Nothing may be sealed then, since what is sealed under a key that is gone at the next start is
// lost for good.
class StoreKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace MessageKeychain {
inline constexpr std::string_view service = "com.quillory.mac.messages";
inline constexpr std::string_view storeKeyAccount = "store-key";
inline constexpr std::string_view keyRingAccount = "e2e-keyring";
inline constexpr std::size_t kDataKeyBytes = 32;

// The item's data; absent for every failed lookup (missing item, keychain locked or unreachable).
std::optional<Bytes> read(Keychain& keychain, std::string_view account);
// Adds or replaces the item; whether it was kept.
bool write(Keychain& keychain, std::string_view account, const Bytes& data);

// The store's data key: the stored 32 bytes, else a new random key written under "store-key".
// Throws StoreKeyError when the keychain cannot be read (an existing key may be behind it, so no new one
// is made over it) or when it refuses to keep the new key.
Bytes dataKey(Keychain& keychain);
}
