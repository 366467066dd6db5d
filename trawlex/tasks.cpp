/*
 * Runs workers on threads and turns the first failure into a text that join returns. Spawned and
 * caller-run tasks both pass through run, whose catch blocks hand exceptions to fail; that stores
 * the message, raises the shared stop flag and then calls the wake callback. A failed thread start
 * takes the same path.
 */
#include "trawlex/tasks.h"

#include "trawlex/text.h"

#include <chrono>
#include <exception>
#include <system_error>

namespace trawlex {

namespace {

std::function<void()>& threadStartHook() {
    static std::function<void()> hook;
    return hook;
}

} // namespace

void setThreadStartHook(std::function<void()> hook) {
    threadStartHook() = std::move(hook);
}

void StopFlag::raise() {
    {
        // Storing under the mutex keeps a waiter from missing the notification between testing the
        // flag and going to sleep.
        std::lock_guard lock(m_mutex);
        m_raised.store(true, std::memory_order_relaxed);
    }
    m_cv.notify_all();
}

bool StopFlag::waitFor(int64_t nanos) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::nanoseconds(nanos), [&] { return raised(); });
}

TaskGroup::TaskGroup(StopFlag& stop, std::function<void()> wake)
    : m_stop(stop)
    , m_wake(std::move(wake)) {}

TaskGroup::~TaskGroup() {
    join();
}

void TaskGroup::fail(std::string message) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_error.empty()) {
            return;
        }
        m_error = std::move(message);
    }
    // The lock is released by now, so the wake callback runs without m_mutex held.
    m_stop.raise();
    if (m_wake) {
        m_wake();
    }
}

void TaskGroup::run(const std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& e) {
        fail(std::string("worker: ") + e.what());
    } catch (...) {
        fail("worker: unknown failure");
    }
}

void TaskGroup::spawn(std::function<void()> task) {
    // Once the flag is raised, the task is dropped without running.
    if (m_stop.raised()) {
        return;
    }
    try {
        if (threadStartHook()) {
            threadStartHook()();
        }
        m_threads.emplace_back([this, task = std::move(task)] { run(task); });
    } catch (const std::system_error& e) {
        fail("start worker: " + errnoText(e.code().value()));
    } catch (const std::exception& e) {
        fail(std::string("start worker: ") + e.what());
    }
}

std::string TaskGroup::join() {
    for (std::thread& thread : m_threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    m_threads.clear();
    std::lock_guard lock(m_mutex);
    return m_error;
}

} // namespace trawlex
