#pragma once

// Keeps analyses of one user account apart: an in-process flag for tasks of this process and an
// exclusive flock(2) on "scheduled-analysis.lock" for the window and a headless scheduled run.
// The OS lock dies with its process, so a crash never leaves a stale lock.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace ostrel {

// What asking to start an analysis came to.
enum class AnalysisStartOutcome { started, notReady, busyElsewhere };

class AnalysisRunLockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The right to run one analysis. Released by release() or, as a safety net, when the last
// reference goes away.
class AnalysisRunLease {
public:
    explicit AnalysisRunLease(std::function<void()> releaseAction);
    ~AnalysisRunLease();
    AnalysisRunLease(const AnalysisRunLease&) = delete;
    AnalysisRunLease& operator=(const AnalysisRunLease&) = delete;

    // Idempotent. Throws AnalysisRunLockError when the OS refuses to unlock; the lease is
    // released from this process's point of view all the same.
    void release();
    bool isReleased() const { return m_released; }

private:
    std::function<void()> m_release;
    bool m_released = false;
};

using AnalysisRunLeasePtr = std::shared_ptr<AnalysisRunLease>;

// How AnalysisRunLock::acquireBlocking waits; tests replace the clock and the pause.
struct AnalysisRunLockWaitSettings {
    std::chrono::milliseconds maxWait = std::chrono::hours(6);
    std::chrono::milliseconds retryInterval = std::chrono::seconds(5);
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<QCoro::Task<>(std::chrono::milliseconds)> pause;
};

class AnalysisRunLock {
public:
    using Clock = std::chrono::steady_clock;
    using WaitSettings = AnalysisRunLockWaitSettings;

    explicit AnalysisRunLock(QString lockFilePath, WaitSettings wait = {});
    ~AnalysisRunLock();
    AnalysisRunLock(const AnalysisRunLock&) = delete;
    AnalysisRunLock& operator=(const AnalysisRunLock&) = delete;

    // The process-wide lock on the state directory's lock file.
    static AnalysisRunLock& instance();
    static QString defaultLockFilePath();

    // Never waits: null when this process or another one holds the lock. Throws
    // AnalysisRunLockError when the lock file cannot be opened.
    AnalysisRunLeasePtr tryAcquire();
    // Retries until the lock is free or the maximum wait has passed (then null). `log` hears
    // "lock_wait: another analysis is running" once, when the first try fails.
    QCoro::Task<AnalysisRunLeasePtr> acquireBlocking(std::function<void(const QString&)> log = {});

    bool isHeld() const;
    QString lockFilePath() const;

private:
    struct State;
    static AnalysisRunLeasePtr tryAcquire(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    WaitSettings m_wait;
};

} // namespace ostrel
