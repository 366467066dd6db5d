/*
 * Turns an asynchronous task into a plain blocking call: awaitTask wraps the task in a runner
 * coroutine that stores its outcome in locals, then runLoop spins an event loop until the runner
 * sets the done flag or the timeout passes. The runner catches every exception, so done is set on
 * failure too and the error is rethrown to the caller afterwards.
 */
#pragma once

// Runs a QCoro task to completion on a local event loop and hands back its value or rethrows
// its exception. QCoro::waitFor never returns for a task that throws, so tests use this instead.

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

namespace testsupport {

struct TaskTimeout : std::runtime_error {
    TaskTimeout()
        : std::runtime_error("awaitTask: the task did not finish in time") {}
};

namespace detail {
inline void runLoop(QEventLoop& loop, const bool& done, std::chrono::milliseconds timeout) {
    // QCoro starts a task at once, so it may be done already; its quit() came before exec() and
    // had no effect.
    if (done) {
        return;
    }
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    guard.start(timeout);
    // The guard can fire just after the task has quit the loop, leaving code 1 with the outcome
    // present.
    if (loop.exec() == 1 && !done) {
        throw TaskTimeout();
    }
}
} // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    detail::runLoop(loop, done, timeout);
    if (error) {
        std::rethrow_exception(error);
    }
    // A timeout or error has thrown by now, so the value is set.
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<> task,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    detail::runLoop(loop, done, timeout);
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace testsupport
