#pragma once
// The keychain double of a keyring that waits on its unlock prompt: every call is held on the thread
// that made it until the test lets the calls through (or lets them fail, as a locked keyring does at
// last). The items live in a MemoryKeychain. A call held longer than its patience fails, and so does
// every later call, so a test that went wrong ends instead of hanging.
#include "platform/testing/MemoryKeychain.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>

class HeldKeychain final : public Keychain {
public:
    static constexpr std::chrono::milliseconds kDefaultPatience{10'000};

    explicit HeldKeychain(std::chrono::milliseconds patience = kDefaultPatience) : patience_(patience) {}
    HeldKeychain(const HeldKeychain&) = delete;
    HeldKeychain& operator=(const HeldKeychain&) = delete;

    std::optional<Bytes> read(std::string_view service, std::string_view account) override;
    void write(std::string_view service, std::string_view account, const Bytes& value) override;
    void remove(std::string_view service, std::string_view account) override;
    void removeAll(std::string_view service) override;

    // Lets every held call and every later one through.
    void release();
    // Every held call and every later one fails with KeychainError and changes nothing.
    void releaseFailing();

    // Calls waiting right now.
    std::size_t heldCalls() const;
    // Blocks the caller until `count` calls wait at once; false when they did not within the patience
    // (a call that was made on the waiting thread itself can never be waited for here).
    bool waitUntilHeld(std::size_t count);
    // Calls made so far, and the writes among them, whether they went through or not.
    std::size_t calls() const;
    std::size_t writes() const;
    // Whether any call was made on the given thread.
    bool calledOn(std::thread::id thread) const;

    MemoryKeychain& items() { return items_; }

private:
    enum class Gate { holding, open, failing };

    // Counts the call and waits at the gate; throws KeychainError when the gate fails it.
    void pass(bool isWrite);

    const std::chrono::milliseconds patience_;
    mutable std::mutex mutex_;
    std::condition_variable opened_, arrived_;
    Gate gate_ = Gate::holding;
    std::size_t held_ = 0, calls_ = 0, writes_ = 0;
    std::set<std::thread::id> threads_;
    MemoryKeychain items_;
};
