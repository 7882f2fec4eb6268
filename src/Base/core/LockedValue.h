#pragma once
// A value that main-thread models publish and code on other threads reads: each read is a copy taken
// under the lock, so a reader never sees half an update.
#include <mutex>
#include <utility>

template <class T>
class LockedValue {
public:
    constexpr LockedValue() = default;
    explicit LockedValue(T initial) : value_(std::move(initial)) {}
    LockedValue(const LockedValue&) = delete;
    LockedValue& operator=(const LockedValue&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};
