/*
 * Grants one analysis at a time by combining a flag in this process with a flock on a file. An
 * acquire sets the flag, opens the file and locks it, and hands back a lease whose release undoes
 * these steps. The blocking variant repeats that attempt with pauses until a deadline. Flag and
 * path live in a shared state object, so leases and waits stay valid after the lock object is
 * destroyed.
 */
#include "ostrel_app/services/analysis_run_lock.h"

#include "ostrel_core/agent/state_directory.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRunLock, "ostrel.run_lock")

namespace ostrel {

// The flag is a plain bool without synchronisation, so acquiring and releasing must not run on
// different threads at once.
struct AnalysisRunLock::State {
    QString path;
    bool held = false;
};

AnalysisRunLease::AnalysisRunLease(std::function<void()> releaseAction)
    : m_release(std::move(releaseAction)) {}

AnalysisRunLease::~AnalysisRunLease() {
    // An exception leaving a destructor would end the program, so a failed unlock is only logged
    // here.
    try {
        release();
    } catch (const std::exception& error) {
        qCWarning(lcRunLock) << "[AnalysisRunLock] release failed:" << error.what();
    }
}

void AnalysisRunLease::release() {
    if (m_released) {
        return;
    }
    // Set before the action runs: even if the action throws, a second call must not use the closed
    // descriptor, whose number may by then belong to another file.
    m_released = true;
    m_release();
}

AnalysisRunLock::AnalysisRunLock(QString lockFilePath, WaitSettings wait)
    : m_state(std::make_shared<State>())
    , m_wait(std::move(wait)) {
    m_state->path = std::move(lockFilePath);
    if (!m_wait.now) {
        m_wait.now = [] { return Clock::now(); };
    }
    if (!m_wait.pause) {
        m_wait.pause = [](std::chrono::milliseconds interval) -> QCoro::Task<> {
            co_await QCoro::sleepFor(interval);
        };
    }
}

AnalysisRunLock::~AnalysisRunLock() = default;

AnalysisRunLock& AnalysisRunLock::instance() {
    static AnalysisRunLock lock(defaultLockFilePath());
    return lock;
}

QString AnalysisRunLock::defaultLockFilePath() {
    return QDir(scheduledAnalysisStateDirectory())
        .filePath(QStringLiteral("scheduled-analysis.lock"));
}

// Tells only whether this process holds the lock; another process holding it is noticed only by
// trying to acquire.
bool AnalysisRunLock::isHeld() const {
    return m_state->held;
}

QString AnalysisRunLock::lockFilePath() const {
    return m_state->path;
}

AnalysisRunLeasePtr AnalysisRunLock::tryAcquire() {
    return tryAcquire(m_state);
}

AnalysisRunLeasePtr AnalysisRunLock::tryAcquire(const std::shared_ptr<State>& state) {
    if (state->held) {
        return nullptr;
    }
    state->held = true;
    // Close-on-exec: a child (the agent) that inherited the descriptor would keep the lock
    // alive after this process died.
    const QByteArray path = QFile::encodeName(state->path);
    // The file is truncated before the lock is won, so even a losing attempt empties it; nothing
    // worth keeping may be stored in it.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        // errno is copied at once because later calls may overwrite it.
        const int error = errno;
        state->held = false;
        throw AnalysisRunLockError("cannot open the analysis lock file " + path.toStdString() +
                                   ": " + std::strerror(error));
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        state->held = false;
        return nullptr;
    }
    // The lease owns the descriptor. Closing it and clearing the flag come before the throw, so a
    // failed unlock does not leave this process marked as busy.
    return std::make_shared<AnalysisRunLease>([state, fd] {
        int unlocked = 0;
        do {
            unlocked = ::flock(fd, LOCK_UN);
        } while (unlocked != 0 && errno == EINTR);
        const int error = errno;
        ::close(fd);
        state->held = false;
        if (unlocked != 0) {
            throw AnalysisRunLockError(std::string("cannot unlock the analysis lock file: ") +
                                       std::strerror(error));
        }
    });
}

QCoro::Task<AnalysisRunLeasePtr>
AnalysisRunLock::acquireBlocking(std::function<void(const QString&)> log) {
    // Copies: the wait may outlive this object.
    const std::shared_ptr<State> state = m_state;
    const WaitSettings wait = m_wait;
    const auto deadline = wait.now() + wait.maxWait;
    bool logged = false;
    for (;;) {
        if (auto lease = tryAcquire(state)) {
            co_return lease;
        }
        if (!logged) {
            logged = true;
            const QString line = QStringLiteral("lock_wait: another analysis is running");
            qCInfo(lcRunLock).noquote() << "[AnalysisRunLock]" << line;
            if (log) {
                log(line);
            }
        }
        // Checked after a failed try, so even a zero wait gets one attempt. With a 12 s maximum
        // and 5 s pauses, tries fall at about 0, 5, 10 and 15 s, and the last one returns null.
        if (wait.now() >= deadline) {
            co_return AnalysisRunLeasePtr();
        }
        co_await wait.pause(wait.retryInterval);
    }
}

} // namespace ostrel
