#include "Messages/Store/core/MessageKeychain.h"

#include "Messages/E2E/core/RandomSource.h"

namespace MessageKeychain {
std::optional<Bytes> read(Keychain& keychain, std::string_view account) {
    try {
        return keychain.read(service, account);
    } catch (const KeychainError&) {
        return std::nullopt;
    }
}

bool write(Keychain& keychain, std::string_view account, const Bytes& data) {
    try {
        keychain.write(service, account, data);
        return true;
    } catch (const KeychainError&) {
        return false;
    }
}

Bytes dataKey(Keychain& keychain) {
    std::optional<Bytes> stored;
    try {
        stored = keychain.read(service, storeKeyAccount);
    } catch (const KeychainError& error) {
        throw StoreKeyError(std::string("the keychain could not be read: ") + error.what());
    }
    if (stored && stored->size() == kDataKeyBytes) return *stored;
    auto key = E2E::random(kDataKeyBytes);
    try {
        keychain.write(service, storeKeyAccount, key);
    } catch (const KeychainError& error) {
        throw StoreKeyError(std::string("the keychain did not keep a new key: ") + error.what());
    }
    return key;
}
}
