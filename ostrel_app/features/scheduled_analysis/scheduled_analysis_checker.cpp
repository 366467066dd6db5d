/*
 * Two repeating timers drive the work. The check timer calls check(), which takes the run lease
 * and hands it to runDue() to run the due schedules one after another. The retry timer calls
 * syncClosedAppRuns(), which queues behind earlier synchronisations through m_tail and then lets
 * synchronise() do the work. These coroutines can outlive the checker, so each takes a liveness
 * token at its start and tests it after an await before it touches a member again.
 */
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_checker.h"

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/telemetry/app_telemetry.h"
#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_api.h"
#include "ostrel_core/telemetry/context.h"

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcChecker, "ostrel.schedules.checker")

namespace ostrel {

namespace {

// The error as a trace shows it: service failures with their status, others by type.
QString describe(std::exception_ptr error) {
    // An exception_ptr cannot be inspected directly, so it is rethrown to let the handlers choose
    // by type. It must not be null; the callers test it first.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const NetworkException& e) {
        return e.toString();
    } catch (...) {
        return errorTypeName(error);
    }
}

// A free function: coroutines may trace after the checker is gone.
void trace(const QString& message) {
    qCDebug(lcChecker).noquote() << "[ScheduledAnalysisChecker]" << message;
}

} // namespace

QString toString(AnalysisStartOutcome outcome) {
    switch (outcome) {
    case AnalysisStartOutcome::started:
        return QStringLiteral("started");
    case AnalysisStartOutcome::notReady:
        return QStringLiteral("notReady");
    case AnalysisStartOutcome::busyElsewhere:
        // Leaves the switch for the return below, so the function has a value on every path. With
        // no default case, the compiler can still warn about an unhandled enumerator.
        break;
    }
    return QStringLiteral("busyElsewhere");
}

// Only backgroundSync and recordTap have defaults. The timer source is used right here to arm both
// timers, so it must be set, and the other callbacks are later called without a test for empty.
ScheduledAnalysisChecker::ScheduledAnalysisChecker(ScheduledAnalysisCheckerDeps deps)
    : m_deps(std::move(deps)) {
    if (!m_deps.backgroundSync) {
        m_deps.backgroundSync = [] { return BackgroundScheduling::sync(); };
    }
    if (!m_deps.recordTap) {
        m_deps.recordTap = [](const QString& target) { AppTelemetry::tap(target); };
    }
    // The chain starts with a finished step, so the first synchronisation does not wait for a
    // signal nobody will emit.
    m_tail = std::make_shared<ClosedAppSyncStep>();
    m_tail->done = true; // an already-completed `ready`
    armCheck();
    // So the scope token is provisioned within 20 s of the shell appearing.
    armRetry();
}

ScheduledAnalysisChecker::~ScheduledAnalysisChecker() {
    dispose();
}

// Also called by the destructor, so it can run a second time after an explicit call. The flag
// stops armCheck and armRetry from starting new timers, and ending the liveness tells suspended
// coroutines to leave the members alone.
void ScheduledAnalysisChecker::dispose() {
    m_disposed = true;
    m_checkTimer.reset();
    m_retry.reset();
    m_liveness.end();
}

void ScheduledAnalysisChecker::armCheck() {
    if (m_disposed) {
        return;
    }
    const LivenessToken alive = m_liveness.token();
    m_checkTimer = m_deps.timers->callAfter(kCheckInterval, [this, alive] {
        if (!alive) {
            return;
        }
        armCheck(); // periodic: the next tick is due whatever this check does
        // The checker is passed as an argument because arguments are copied into the coroutine
        // frame. A capture would live in this temporary lambda, which is gone by the time the
        // coroutine resumes.
        [](ScheduledAnalysisChecker* checker) -> QCoro::Task<> {
            co_await checker->check(); // never throws; owns nothing it awaits
        }(this);
    });
}

void ScheduledAnalysisChecker::armRetry() {
    // A retry that is already ticking keeps its due time; repeated failures do not push it back.
    if (m_retry || m_disposed) {
        return;
    }
    startRetryTick();
}

// Has no disposed test of its own: armRetry makes it for the first tick and the liveness token for
// the later ones.
void ScheduledAnalysisChecker::startRetryTick() {
    const LivenessToken alive = m_liveness.token();
    m_retry = m_deps.timers->callAfter(kRetryInterval, [this, alive] {
        if (!alive) {
            return;
        }
        startRetryTick(); // periodic until a synchronisation succeeds and cancels it
        [](ScheduledAnalysisChecker* checker) -> QCoro::Task<> {
            try {
                co_await checker->syncClosedAppRuns();
            } catch (...) {
                // Failures are already `retrying`.
            }
        }(this);
    });
}

QCoro::Task<> ScheduledAnalysisChecker::check() {
    const LivenessToken alive = m_liveness.token();
    // An analysis can last longer than the check interval, so later ticks arrive while it runs.
    // Nothing is awaited between this test and setting the flag, so two checks cannot both get
    // through.
    if (m_checking) {
        trace(QStringLiteral("skipped: the previous check is still running"));
        co_return;
    }
    if (!m_deps.isSignedIn()) {
        trace(QStringLiteral("skipped: signed out"));
        co_return;
    }
    const ScheduleCheckView view = m_deps.dashboard();
    if (!view.deviceId || view.deviceId->isEmpty()) {
        trace(QStringLiteral("skipped: the agent has not reported the device"));
        co_return;
    }
    if (!view.canStartAnalysis) {
        trace(QStringLiteral("skipped: an analysis is running or the agent is not ready"));
        co_return;
    }
    m_checking = true;
    AnalysisRunLeasePtr lease;
    // A lock that throws is treated like one held elsewhere: this check is skipped and a later
    // tick tries again.
    try {
        lease = m_deps.tryAcquire();
    } catch (...) {
        lease = nullptr;
    }
    if (!lease) {
        trace(QStringLiteral("skipped: the run lock is held (a background run in progress?)"));
        m_checking = false;
        co_return;
    }
    // The failure is kept instead of leaving the function, so that the lease is released and
    // m_checking is cleared on both paths. Otherwise one failed request would block the later
    // checks.
    std::exception_ptr failure;
    try {
        co_await runDue(lease, *view.deviceId);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        lease->release();
    } catch (...) {
        // The lease is released from this process's side all the same.
    }
    if (failure) {
        trace(QStringLiteral("check failed: ") + describe(failure));
    }
    // The checker may have been destroyed during the run. The lease and trace() do not depend on
    // it, but this flag does.
    if (alive) {
        m_checking = false;
    }
}

// Runs the schedules in the order the service gave them, all under the caller's lease, which
// check() releases afterwards. An exception from the pending request or from a run ends the loop
// and is traced by check().
QCoro::Task<> ScheduledAnalysisChecker::runDue(AnalysisRunLeasePtr lease, QString deviceId) {
    const LivenessToken alive = m_liveness.token();
    const std::shared_ptr<ScheduledAnalysisApi> api = m_deps.api();
    const QList<ScheduledAnalysisItem> due = co_await api->pending(deviceId);
    if (!alive) {
        co_return;
    }
    trace(QStringLiteral("pending device=%1 due=%2").arg(deviceId).arg(due.size()));
    if (due.isEmpty()) {
        co_return;
    }
    for (const ScheduledAnalysisItem& schedule : due) {
        // Read again for each schedule, because the state seen by check() may be outdated after a
        // long analysis. If the agent is busy, the remaining schedules are not marked and stay for
        // a later check.
        const ScheduleCheckView view = m_deps.dashboard();
        if (view.isLoading || view.scannerStatus == ScanStatus::scanning ||
            view.healthStatus == AgentRunStatus::scanning ||
            view.healthStatus == AgentRunStatus::finalizing || !view.canRunFullAnalysis) {
            break;
        }
        // Recorded before the outcome is known, so attempts that end as notReady or busyElsewhere
        // are counted too.
        m_deps.recordTap(QStringLiteral("scheduled_analysis.triggered"));
        trace(QStringLiteral("starting schedule=%1").arg(schedule.id));
        const ScheduledRunEnd run = co_await m_deps.runAnalysis(lease);
        if (!alive) {
            co_return;
        }
        trace(QStringLiteral("run outcome=%1 schedule=%2").arg(toString(run.outcome), schedule.id));
        if (run.outcome != AnalysisStartOutcome::started) {
            break;
        }
        // Like the closed-app run: only a completed analysis counts. A failed or cancelled one
        // leaves the schedule due, so the next check tries again; the others wait for it.
        if (run.status != ScanStatus::completed) {
            trace(QStringLiteral("not marked executed: run ended %1 schedule=%2")
                      .arg(toWireString(run.status), schedule.id));
            break;
        }
        std::exception_ptr markFailure;
        // A failed mark is only traced and the loop goes on, so one lost request does not hold
        // back the schedules after it.
        try {
            co_await api->markExecuted(deviceId, schedule.id);
        } catch (...) {
            markFailure = std::current_exception();
        }
        if (!alive) {
            co_return;
        }
        if (markFailure) {
            trace(QStringLiteral("markExecuted failed: ") + describe(markFailure));
        }
    }
    // Reached after a break as well as after the full loop, since an earlier schedule may already
    // have been marked. An empty due list returns before this.
    m_deps.invalidateSchedules();
}

QCoro::Task<ClosedAppRuns> ScheduledAnalysisChecker::syncClosedAppRuns() {
    const LivenessToken alive = m_liveness.token();
    // The tail is replaced before anything is awaited, so a later caller queues behind this step.
    // With calls A, B and C, B waits for A and C waits for B.
    const std::shared_ptr<ClosedAppSyncStep> previous = m_tail;
    const auto step = std::make_shared<ClosedAppSyncStep>();
    m_tail = step;
    // The signal is emitted once, so waiting on a step that is already done would never end. The
    // local pointer keeps the previous step alive during the wait.
    if (!previous->done) {
        co_await qCoro(previous.get(), &ClosedAppSyncStep::finished);
    }
    // This value is returned when the checker ended while the call was queued.
    std::optional<ClosedAppRuns> result = ClosedAppRuns::retrying;
    std::exception_ptr failure;
    if (alive) {
        try {
            result = co_await synchronise();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Done is set before the signal, and both come before the rethrow. A failed step that did not
    // finish would leave the queued ones waiting forever.
    step->done = true;
    emit step->finished();
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return *result;
}

QCoro::Task<ClosedAppRuns> ScheduledAnalysisChecker::synchronise() {
    const LivenessToken alive = m_liveness.token();
    if (!alive) {
        co_return ClosedAppRuns::retrying;
    }
    const std::shared_ptr<DeviceTokenProvisioner> provisioner = m_deps.provisioner();
    // Nothing can be provisioned yet, so the retry timer asks again in 20 seconds.
    if (!provisioner) {
        armRetry();
        co_return ClosedAppRuns::retrying;
    }
    std::exception_ptr failure;
    ClosedAppRuns result = ClosedAppRuns::retrying;
    try {
        const bool hasSchedules = co_await m_deps.hasSchedules();
        co_await provisioner->sync(hasSchedules);
        if (alive) {
            // The retry stops once the token sync has succeeded. If backgroundSync then throws,
            // the failure branch below arms it again.
            m_retry.reset();
            result = co_await m_deps.backgroundSync();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        trace(QStringLiteral("closed-app sync failed: ") + describe(failure));
        if (alive) {
            armRetry();
        }
        co_return ClosedAppRuns::retrying;
    }
    co_return result;
}

} // namespace ostrel
