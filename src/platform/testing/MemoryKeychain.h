#pragma once
// The keychain double: the same contract as the desktop keychain, kept in memory. It can be told to
// fail the way a desktop without a secret service does, so callers' error paths can be tested.
#include "platform/Keychain.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <utility>

class MemoryKeychain final : public Keychain {
public:
    MemoryKeychain() = default;
    ~MemoryKeychain() override;
    MemoryKeychain(const MemoryKeychain&) = delete;
    MemoryKeychain& operator=(const MemoryKeychain&) = delete;

    std::optional<Bytes> read(std::string_view service, std::string_view account) override;
    void write(std::string_view service, std::string_view account, const Bytes& value) override;
    void remove(std::string_view service, std::string_view account) override;
    void removeAll(std::string_view service) override;

    // While failing, every call throws KeychainError and changes nothing.
    void setFailing(bool failing);
    // How many items are kept, for tests that check nothing was written.
    std::size_t itemCount() const;

private:
    using Key = std::pair<std::string, std::string>;   // service, account

    void throwIfFailing() const;
    static void wipe(Bytes& secret);

    mutable std::mutex mutex_;
    std::map<Key, Bytes> items_;
    bool failing_ = false;
};
