#pragma once
// Runs a QCoro task to its end in a local event loop and hands back its result or rethrows its
// exception. QCoro::waitFor in the QCoro we build with drops a task's exception and then waits for
// ever, so tests that expect a throw await through this instead.
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QCoro/QCoroTask>

template <class T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = run();
    // The limit only keeps a broken test from hanging the run; nothing is measured by it.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(limit);
    while (!done && deadline.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!done) throw std::runtime_error("the task did not finish");
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<void> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto settled = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    awaitTask(settled(std::move(task)), limit);
}
