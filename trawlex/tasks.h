#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trawlex {

// Tells every task of a run to stop; wakes tasks sleeping on it at once.
class StopFlag {
public:
    void raise();
    bool raised() const { return m_raised.load(std::memory_order_relaxed); }
    // Waits up to `nanos`; true when the flag was raised.
    bool waitFor(int64_t nanos);

private:
    std::atomic<bool> m_raised{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

// The worker tasks of a run. A task that throws, or a thread the system refuses to start,
// raises the stop flag and calls `wake` (for tasks blocked on their own conditions); `join`
// then reports the first failure, so it ends the run with an error response instead of the
// process.
class TaskGroup {
public:
    explicit TaskGroup(StopFlag& stop, std::function<void()> wake = {});
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Runs `task` on a thread of its own.
    void spawn(std::function<void()> task);
    // Runs `task` on the calling thread, failures handled the same way.
    void run(const std::function<void()>& task);
    // Waits for every thread; the first failure ("start worker: ...", "worker: ..."), empty
    // when there was none.
    std::string join();

private:
    void fail(std::string message);

    StopFlag& m_stop;
    std::function<void()> m_wake;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::string m_error;
};

// Test seam: called before each thread start; throwing std::system_error stands for a start
// the system refuses. Empty by default.
void setThreadStartHook(std::function<void()> hook);

} // namespace trawlex
