#pragma once
// One piece of work that concurrent callers share: the first caller does it, the others await its
// outcome instead of starting the same work again (one registration, one device key).
#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

template <class T>
class SharedFlight {
public:
    // Await a named Join, not a temporary inside co_await: GCC 12 destroys such a temporary twice,
    // releasing the shared flight once too often.
    struct Join {
        std::shared_ptr<SharedFlight> flight;
        bool await_ready() const noexcept { return flight->done_; }
        void await_suspend(std::coroutine_handle<> waiter) { flight->waiters_.push_back(waiter); }
        T await_resume() const {
            if (flight->failure_) std::rethrow_exception(flight->failure_);
            return *flight->value_;
        }
    };

    void succeed(T value) {
        value_ = std::move(value);
        settle();
    }
    void fail(std::exception_ptr failure) {
        failure_ = std::move(failure);
        settle();
    }

private:
    // Waiters resume from the event loop, not inside the coroutine that did the work.
    void settle() {
        done_ = true;
        for (auto waiter : std::exchange(waiters_, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    bool done_ = false;
    std::optional<T> value_;
    std::exception_ptr failure_;
    std::vector<std::coroutine_handle<>> waiters_;
};
