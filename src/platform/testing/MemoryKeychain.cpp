#include "platform/testing/MemoryKeychain.h"

#include <sodium.h>

MemoryKeychain::~MemoryKeychain() {
    for (auto& [key, secret] : items_) wipe(secret);
}

// Secrets leave no copy behind in freed memory, as in the real keychain's secure memory.
void MemoryKeychain::wipe(Bytes& secret) {
    if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
}

void MemoryKeychain::throwIfFailing() const {
    if (failing_) throw KeychainError("the test keychain was told to fail");
}

std::optional<Bytes> MemoryKeychain::read(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    auto it = items_.find(Key{service, account});
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

void MemoryKeychain::write(std::string_view service, std::string_view account, const Bytes& value) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    Bytes& slot = items_[Key{service, account}];
    wipe(slot);
    slot = value;
}

void MemoryKeychain::remove(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    auto it = items_.find(Key{service, account});
    if (it == items_.end()) return;
    wipe(it->second);
    items_.erase(it);
}

void MemoryKeychain::removeAll(std::string_view service) {
    std::lock_guard lock(mutex_);
    throwIfFailing();
    for (auto it = items_.begin(); it != items_.end();) {
        if (it->first.first != service) {
            ++it;
            continue;
        }
        wipe(it->second);
        it = items_.erase(it);
    }
}

void MemoryKeychain::setFailing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
}

std::size_t MemoryKeychain::itemCount() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}
