#include "platform/testing/HeldKeychain.h"

void HeldKeychain::pass(bool isWrite) {
    std::unique_lock lock(mutex_);
    ++calls_;
    if (isWrite) ++writes_;
    threads_.insert(std::this_thread::get_id());
    ++held_;
    arrived_.notify_all();
    const bool answered = opened_.wait_for(lock, patience_, [this] { return gate_ != Gate::holding; });
    --held_;
    if (!answered) gate_ = Gate::failing;
    if (gate_ == Gate::failing) throw KeychainError("the test keychain did not let the call through");
}

std::optional<Bytes> HeldKeychain::read(std::string_view service, std::string_view account) {
    pass(false);
    return items_.read(service, account);
}

void HeldKeychain::write(std::string_view service, std::string_view account, const Bytes& value) {
    pass(true);
    items_.write(service, account, value);
}

void HeldKeychain::remove(std::string_view service, std::string_view account) {
    pass(false);
    items_.remove(service, account);
}

void HeldKeychain::removeAll(std::string_view service) {
    pass(false);
    items_.removeAll(service);
}

void HeldKeychain::release() {
    {
        std::lock_guard lock(mutex_);
        gate_ = Gate::open;
    }
    opened_.notify_all();
}

void HeldKeychain::releaseFailing() {
    {
        std::lock_guard lock(mutex_);
        gate_ = Gate::failing;
    }
    opened_.notify_all();
}

std::size_t HeldKeychain::heldCalls() const {
    std::lock_guard lock(mutex_);
    return held_;
}

bool HeldKeychain::waitUntilHeld(std::size_t count) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, patience_, [&] { return held_ >= count; });
}

std::size_t HeldKeychain::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t HeldKeychain::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

bool HeldKeychain::calledOn(std::thread::id thread) const {
    std::lock_guard lock(mutex_);
    return threads_.contains(thread);
}
