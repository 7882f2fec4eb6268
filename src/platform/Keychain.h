#pragma once
// Generic passwords by service and account, as the features expect of a keychain.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Base/core/Bytes.h"

// The keychain could not be used (no secret service, locked, refused). Never a silent fallback to disk.
class KeychainError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Keychain {
public:
    virtual ~Keychain() = default;
    // The stored secret, or nothing when there is no such item. Throws KeychainError when the keychain
    // cannot be asked at all, so "no item" and "could not look" stay apart.
    virtual std::optional<Bytes> read(std::string_view service, std::string_view account) = 0;
    // Adds or replaces the item. Throws KeychainError when it was not kept.
    virtual void write(std::string_view service, std::string_view account, const Bytes& value) = 0;
    // Removes one item; removing a missing item is not an error.
    virtual void remove(std::string_view service, std::string_view account) = 0;
    // Removes every item of the service.
    virtual void removeAll(std::string_view service) = 0;
};
