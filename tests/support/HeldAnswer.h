#pragma once
// An answer that a fake server keeps back until the test lets it through, for what happens while a
// request is on its way. Awaited inside a QCoro task; release() resumes every waiter on the spot.
#include <coroutine>
#include <utility>
#include <vector>

class HeldAnswer {
public:
    struct Awaiter {
        HeldAnswer& held;
        bool await_ready() const noexcept { return held.released_; }
        void await_suspend(std::coroutine_handle<> waiter) { held.waiting_.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    Awaiter wait() { return Awaiter{*this}; }
    bool hasWaiters() const { return !waiting_.empty(); }
    void release() {
        released_ = true;
        for (auto waiter : std::exchange(waiting_, {})) waiter.resume();
    }

private:
    bool released_ = false;
    std::vector<std::coroutine_handle<>> waiting_;
};
