/*
 * Drives the local agent for the dashboard: it keeps the agent's health current, runs and cancels
 * analyses, turns agent events and timer ticks into projected progress, and reports analysis
 * states. runAnalysis guards runOnce with the run lock; runOnce prepares the run, awaits the agent
 * and hands the result to recordAnalysis and settleAgent. Coroutines here can resume after the
 * controller is gone or a newer run has begun, so they take a liveness token, and where needed a
 * generation ticket, and test them after waiting. The run's id, start time, roots and estimator
 * are members that the next run overwrites.
 */
#include "ostrel_app/features/analysis/agent_dashboard_controller.h"

#include "ostrel_app/core/loading_overlay_provider.h"
#include "ostrel_app/core/providers/timer_source.h"
#include "ostrel_app/core/telemetry/app_telemetry.h"
#include "ostrel_app/features/agent/local_agent_service.h"
#include "ostrel_app/features/analysis/analysis_state_providers.h"
#include "ostrel_app/features/analysis/scan_event_markers.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "ostrel_core/scan_eta/scan_priors_store.h"
#include "ostrel_core/telemetry/recorder.h"
#include "ostrel_core/telemetry/tracing.h"

#include <coroutine>

// State changes are written as designated initializers of AgentDashboardState::Changes; g++ 12
// warns about every field they leave at its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace ostrel {

namespace {

using namespace std::chrono_literals;

const QString kRunningAnalysis = QStringLiteral("Running analysis");

// Suspends until the timer source calls back. The pending call lives in the awaiting frame, so
// it outlives whoever started the wait.
struct TimerAwaiter {
    std::shared_ptr<TimerSource> timers;
    std::chrono::milliseconds delay;
    std::unique_ptr<ScheduledCall> call;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        call = timers->callAfter(delay, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

// The timer source is taken by value, so the waiting frame owns a share of it even if the
// controller goes during the wait.
QCoro::Task<> sleepFor(std::shared_ptr<TimerSource> timers, std::chrono::milliseconds delay) {
    TimerAwaiter awaiter{std::move(timers), delay, nullptr};
    co_await std::move(awaiter);
}

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

bool isBusy(AgentRunStatus status) {
    return status == AgentRunStatus::scanning || status == AgentRunStatus::finalizing;
}

// Same status, same last error and the same answer to "can it run a full analysis".
bool sameHealth(const AgentHealth& a, const AgentHealth& b) {
    // Differences in other fields are not noticed, so the silent refresh leaves the stored health
    // as it is for them.
    return a.status == b.status && a.lastError == b.lastError &&
           a.capabilities.canRunFullAnalysis() == b.capabilities.canRunFullAnalysis();
}

} // namespace

AgentDashboardController::AgentDashboardController(std::shared_ptr<AgentService> service, Ref ref)
    : StateNotifier<AgentDashboardState>(AgentDashboardState{})
    , m_service(std::move(service))
    , m_ref(std::move(ref))
    , m_timers(m_ref.read(timerSourceProvider))
    , m_runLock(m_ref.read(analysisRunLockProvider))
    , m_clock(m_ref.read(analysisClockProvider))
    , m_overlay(&m_ref.notifier(loadingOverlayProvider)) {
    m_events = connect(m_service.get(), &AgentService::scanEvent, this,
                       &AgentDashboardController::appendAgentEvent);
    // refresh shows the overlay and changes state, so it is put on a 0 ms timer and does not run
    // while the provider is still constructing this object.
    m_firstRefresh = m_timers->callAfter(0ms, [this] {
        if (isMounted()) {
            auto refreshing = refresh();
            Q_UNUSED(refreshing);
        }
    });
    scheduleHealthRefresh();
}

AgentDashboardController::~AgentDashboardController() {
    detach();
}

void AgentDashboardController::dispose() {
    detach();
}

// Runs from dispose and again from the destructor, so each step must also work when it has already
// been done. A run in flight is not stopped here: its frame goes on with its own share of the
// service and finds the liveness token false.
void AgentDashboardController::detach() {
    disconnect(m_events);
    m_firstRefresh.reset();
    m_healthTimer.reset();
    m_ticker.reset();
}

QDateTime AgentDashboardController::now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

// --- refresh ---------------------------------------------------------------------------------

QCoro::Task<> AgentDashboardController::refresh() {
    // Token, service and overlay are copied into the frame because the controller may be destroyed
    // during a wait, after which its members must not be read.
    const LivenessToken alive = aliveToken();
    const std::shared_ptr<AgentService> service = m_service;
    const QPointer<LoadingOverlayNotifier> overlay = m_overlay;
    if (overlay) {
        overlay->show();
    }
    setState(state().copyWith({.isLoading = true, .clearError = true}));
    try {
        const AgentHealth health = co_await service->ensureStarted();
        std::optional<AgentDeviceInfo> device;
        std::optional<AgentNetworkInfo> network;
        // Device and network details are extras: a failure in either is swallowed, and the values
        // known from an earlier refresh stay in the state.
        if (alive && health.status != AgentRunStatus::unavailable) {
            try {
                device = co_await service->getAgentDeviceInfo();
            } catch (const std::exception&) {
            }
            try {
                network = co_await service->getNetworkInfo();
            } catch (const std::exception&) {
            }
        }
        // Unlike the two calls above, a failure here reaches the outer handler, which sets the
        // health to unavailable.
        const BundleStatus bundle = co_await service->getBundleStatus();
        if (alive) {
            AgentDashboardState::Changes changes{
                .health = health, .isLoading = false, .bundleStatus = bundle, .clearError = true};
            changes.deviceInfo = device ? device : state().deviceInfo;
            changes.networkInfo = network ? network : state().networkInfo;
            setState(state().copyWith(std::move(changes)));
        }
    } catch (const std::exception& error) {
        if (alive) {
            const QString text = errorText(error);
            setState(state().copyWith(
                {.health = AgentHealth::unavailable(text), .error = text, .isLoading = false}));
        }
    } catch (...) {
        // Health and error stay as they were; only the loading flag is cleared, as it would
        // otherwise keep silentHealthRefresh from doing anything.
        qCWarning(lcAnalysis) << "[AgentDashboard] refresh failed with a non-standard error";
        if (alive) {
            setState(state().copyWith({.isLoading = false}));
        }
    }
    // Not tied to the liveness token: the show() above has to be matched even when the controller
    // has gone. The QPointer covers an overlay that has gone as well.
    if (overlay) {
        overlay->hide();
    }
}

void AgentDashboardController::scheduleHealthRefresh() {
    m_healthTimer = m_timers->callAfter(healthInterval, [this] {
        if (!isMounted()) {
            return;
        }
        // The timer fires once, so it is armed again before the refresh starts. A slow or failing
        // health call then cannot end the cycle.
        scheduleHealthRefresh();
        auto refreshing = silentHealthRefresh();
        Q_UNUSED(refreshing);
    });
}

QCoro::Task<> AgentDashboardController::silentHealthRefresh() {
    // A full refresh under way will set the health itself.
    if (state().isLoading) {
        co_return;
    }
    const LivenessToken alive = aliveToken();
    const std::shared_ptr<AgentService> service = m_service;
    try {
        const AgentHealth health = co_await service->getHealth();
        // Compared with the state as it is after the wait. Equal health causes no state change, so
        // listeners are not woken at every interval.
        if (!alive || sameHealth(health, state().health)) {
            co_return;
        }
        setState(state().copyWith({.health = health}));
    } catch (const std::exception& error) {
        if (alive) {
            setState(state().copyWith({.health = AgentHealth::unavailable(errorText(error))}));
        }
    } catch (...) {
    }
}

// --- one analysis ----------------------------------------------------------------------------

QCoro::Task<AnalysisStartOutcome> AgentDashboardController::runAnalysis(QStringList paths,
                                                                        AnalysisType type,
                                                                        AnalysisRunLeasePtr lease) {
    if (!state().canStartAnalysis()) {
        co_return AnalysisStartOutcome::notReady;
    }
    const LivenessToken alive = aliveToken();
    // Identifies this call, so that at the end it can tell whether it still owns the lease.
    const int start = ++m_startCounter;
    AnalysisRunLeasePtr taken;
    // A lease passed in by the caller is not released here; only one taken below is.
    if (!lease) {
        // A run that starts while an older one is still winding down takes its lease over.
        taken = m_heldLease ? m_heldLease : m_runLock->tryAcquire();
        if (!taken) {
            co_return AnalysisStartOutcome::busyElsewhere;
        }
        m_heldLease = taken;
        m_leaseOwner = start;
    }
    // Held back so that the lease is released before the exception leaves.
    std::exception_ptr failure;
    try {
        auto running = runOnce(std::move(paths), type);
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // Once disposed, no later run can have taken the lease over.
    if (taken && (!alive || m_leaseOwner == start)) {
        if (alive) {
            m_heldLease.reset();
        }
        // A failed release is only logged, so that it cannot replace the run's own outcome.
        try {
            taken->release();
        } catch (const std::exception& error) {
            qCWarning(lcAnalysis) << "[AgentDashboard] releasing the run lock failed:"
                                  << errorText(error);
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    // Returned after the run has ended. An analysis that failed with an ordinary runtime error
    // also ends here, since runOnce puts that failure into the state instead of throwing it.
    co_return AnalysisStartOutcome::started;
}

// Everything up to the service call runs without suspending, so the ticket, the run's members, the
// estimator and the scanning state change together. The task ends once the agent has answered and,
// if the run is still the current one, the result has been recorded.
QCoro::Task<> AgentDashboardController::runOnce(QStringList paths, AnalysisType type) {
    if (!state().canStartAnalysis()) {
        co_return;
    }
    const LivenessToken alive = aliveToken();
    const std::shared_ptr<AgentService> service = m_service;

    // Optional: without a session the analysis still runs, but the call carries no access token or
    // user id.
    std::optional<AnalysisSession> session;
    try {
        session = m_ref.read(analysisSessionProvider);
    } catch (const std::exception& error) {
        qCWarning(lcAnalysis) << "[AgentDashboard] no session for the analysis:"
                              << errorTypeName(error);
    }
    std::optional<QString> deviceId;
    if (state().deviceInfo) {
        deviceId = state().deviceInfo->hostname;
    }

    QStringList roots;
    // Paths are trimmed and blank ones dropped: " /home " and "" leave just "/home". With nothing
    // left, the request goes out with empty roots and only the label speaks of a default scope.
    for (const QString& path : paths) {
        const QString root = path.trimmed();
        if (!root.isEmpty()) {
            roots.append(root);
        }
    }
    const QString scope = roots.isEmpty() ? QStringLiteral("Default device analysis scope")
                                          : roots.join(QStringLiteral(", "));
    const QString analysisId = newAnalysisId();
    // Kept as a member because learnPriors must save under the same scope that adoptLearnedPriors
    // loads from.
    m_priorsScope = ScanPriorsStore::scopeFor(roots);

    TelemetryRecorder& recorder = TelemetryRecorder::instance();
    const SpanRef trace = SpanRef::newTrace();
    const TelemetryIdentityPolicy& identity = recorder.identityPolicy();
    // Telemetry is given what pseudonym() returns for the host name and the user id; the raw
    // values go only into the agent call below.
    recorder.setCurrentRun(
        TelemetryRun{analysisId, trace, deviceId ? identity.pseudonym(*deviceId) : std::nullopt,
                     session ? identity.pseudonym(session->userId) : std::nullopt});
    AppTelemetry::tap(QStringLiteral("dashboard.analysis.start"));

    // Taking a new ticket voids the earlier ones, so a late answer to an older run no longer
    // touches the state. From here on the members describe this run.
    const Generation::Ticket ticket = m_generation.next();
    m_analysisId = analysisId;
    m_runType = type;
    m_runStart = now();
    m_runRoots = roots;

    // One estimator serves all runs, so it is cleared before the startup phase begins at zero, and
    // the stored priors are adopted after that.
    m_estimator.reset();
    m_estimator.beginPhase(ScanRunPhase::startup, std::chrono::microseconds(0));
    // The first tick comes one tickInterval later, when the state set below already says scanning;
    // in any other status tick would stop itself.
    startTicker();
    adoptLearnedPriors();

    ScannerState scanning;
    // Results and events of earlier runs are carried over, while progress starts again at 0 with
    // no remaining time.
    scanning.status = ScanStatus::scanning;
    scanning.results = state().scannerState.results;
    scanning.events = state().scannerState.events;
    scanning.events.append(ScanEvent{now(), QStringLiteral("Full analysis started: ") + scope});
    scanning.progress = ScanProgress{scope, 0, std::nullopt, std::nullopt};
    scanning.analysisId = analysisId;
    setState(state().copyWith({.scannerState = std::move(scanning), .clearError = true}));

    // Not awaited, so the retries of the report do not hold up the analysis.
    auto reporting = reportState(analysisId, AnalysisStateReport::process);
    Q_UNUSED(reporting);

    AgentAnalysisCall call;
    call.request = AgentScanRequest{roots};
    call.analysisId = analysisId;
    call.deviceId = deviceId;
    if (session) {
        call.accessToken = session->accessToken;
        call.userId = session->userId;
    }
    call.traceparent = trace.traceparent();

    std::exception_ptr passOn;
    try {
        auto running = service->runAnalysis(std::move(call));
        AgentAnalysisResult result = co_await std::move(running);
        // After a successful cancel the ticket is void and this result is dropped, because
        // cancelScan has recorded one of its own.
        if (alive && ticket) {
            auto recording = recordAnalysis(std::move(result));
            co_await std::move(recording);
            if (alive) {
                // Left to run by itself: the run can finish and its lease be released while the
                // agent is still winding down.
                auto settling = settleAgent();
                Q_UNUSED(settling);
            }
        }
    } catch (const std::logic_error&) {
        passOn = std::current_exception(); // a fault in the app, not a failed analysis
    } catch (const std::exception& error) {
        if (alive && ticket) {
            const QString text = errorText(error);
            ScannerState failed;
            failed.status = ScanStatus::error;
            failed.results = state().scannerState.results;
            failed.events = state().scannerState.events;
            failed.events.append(ScanEvent{now(), text});
            setState(state().copyWith({.scannerState = std::move(failed), .error = text}));
            auto reportingError = reportState(analysisId, AnalysisStateReport::error);
            Q_UNUSED(reportingError);
        }
    } catch (...) {
        passOn = std::current_exception();
    }

    // An outdated run must leave the ticker alone, as it now belongs to the newer run.
    if (alive && ticket) {
        stopTicker();
    }
    // The recorder is shared by the process, so it is cleaned up even after disposal, but only if
    // a newer run has not put its own entry there.
    if (recorder.currentRun() && recorder.currentRun()->runId == analysisId) {
        recorder.setCurrentRun(std::nullopt);
    }
    auto flushing = AppTelemetry::flush();
    Q_UNUSED(flushing);
    if (passOn) {
        std::rethrow_exception(passOn);
    }
}

QCoro::Task<> AgentDashboardController::recordAnalysis(AgentAnalysisResult result) {
    const LivenessToken alive = aliveToken();
    // cancelScan advances the generation before it calls this, so the ticket taken here stays
    // valid until another run starts.
    const Generation::Ticket ticket = m_generation.current();
    const std::shared_ptr<AgentService> service = m_service;
    // The id of the run comes before the one in the result, so this report goes out under the same
    // id as the one sent at the start.
    const QString id = m_analysisId.value_or(result.analysisId);
    const bool completed = result.status == ScanStatus::completed;

    // A completed run is reported as validating; any other status, cancelled included, is reported
    // as error.
    auto reporting =
        reportState(id, completed ? AnalysisStateReport::validating : AnalysisStateReport::error);
    Q_UNUSED(reporting);

    const ScannerState& current = state().scannerState;
    ScannerState next;
    next.status = result.status;
    next.events = current.events;
    next.events.append(
        ScanEvent{now(), QStringLiteral("Full analysis ") + statusLabel(result.status)});
    next.results = current.results;
    next.results.prepend(result.toScanResult());
    next.progress = current.progress;
    // The projection may have stopped short of the end, so completion sets 100 percent and zero
    // remaining. Other outcomes keep the last progress shown.
    if (completed) {
        next.progress = ScanProgress{current.progress ? current.progress->label : kRunningAnalysis,
                                     100, std::chrono::microseconds(0), std::nullopt};
    }

    // Called before the first wait, while the estimator and the priors scope still belong to this
    // run.
    learnPriors();

    AgentDashboardState::Changes changes;
    if (result.scanResult) {
        const AgentScanResult& scan = *result.scanResult;
        // Newest first, one entry per scan id: with a history of B, A, a new scan with A's id
        // gives A, B. The analysis history below is built in the same way.
        QList<AgentScanResult> scans{scan};
        for (const auto& earlier : state().scanHistory) {
            if (earlier.scanId != scan.scanId) {
                scans.append(earlier);
            }
        }
        changes.scanHistory = std::move(scans);
        changes.lastScan = scan;
        QMap<QString, QStringList> roots = state().scanRoots;
        roots.insert(scan.scanId, m_runRoots);
        changes.scanRoots = std::move(roots);
    }
    QList<AgentAnalysisResult> analyses{result};
    for (const auto& earlier : state().analysisHistory) {
        if (earlier.analysisId != result.analysisId) {
            analyses.append(earlier);
        }
    }
    changes.analysisHistory = std::move(analyses);
    // Moved only now, because the list and the loop above still read it.
    changes.lastAnalysis = std::move(result);
    changes.scannerState = std::move(next);
    changes.clearError = true;
    setState(state().copyWith(std::move(changes)));

    // The result is already in the state, so these slower reads do not delay it. If one fails, the
    // value already in the state is kept.
    std::optional<AgentHealth> health;
    try {
        health = co_await service->getHealth();
    } catch (const std::exception&) {
    }
    if (!alive) {
        co_return;
    }
    std::optional<BundleStatus> bundle;
    try {
        bundle = co_await service->getBundleStatus();
    } catch (const std::exception&) {
    }
    if (!alive || !ticket) {
        co_return;
    }
    setState(state().copyWith({.health = health.value_or(state().health),
                               .bundleStatus = bundle.value_or(state().bundleStatus)}));
}

QCoro::Task<> AgentDashboardController::settleAgent() {
    const LivenessToken alive = aliveToken();
    const Generation::Ticket ticket = m_generation.current();
    const std::shared_ptr<AgentService> service = m_service;
    const std::shared_ptr<TimerSource> timers = m_timers;
    try {
        // The agent may still be scanning or finalizing after it has answered, so its health is
        // polled up to settleAttempts times, with a pause before each read.
        for (int attempt = 0; attempt < settleAttempts; ++attempt) {
            auto pause = sleepFor(timers, settleInterval);
            co_await std::move(pause);
            if (!alive || !ticket) {
                co_return;
            }
            std::optional<AgentHealth> read;
            try {
                read = co_await service->getHealth();
            } catch (const std::exception&) {
            }
            if (!alive || !ticket) {
                co_return;
            }
            // A failed read falls back to the stored health: if that was busy the polling goes on,
            // otherwise it ends here.
            const AgentHealth health = read.value_or(state().health);
            setState(state().copyWith({.health = health}));
            if (!isBusy(health.status)) {
                co_return;
            }
        }
    } catch (...) {
        // Callers do not await this task, so an exception has to end here as a log line.
        qCWarning(lcAnalysis) << "[AgentDashboard] settling the agent failed";
    }
}

QCoro::Task<> AgentDashboardController::cancelScan() {
    if (state().scannerState.status != ScanStatus::scanning) {
        co_return;
    }
    AppTelemetry::tap(QStringLiteral("dashboard.analysis.cancel"));
    const LivenessToken alive = aliveToken();
    const Generation::Ticket ticket = m_generation.current();
    const std::shared_ptr<AgentService> service = m_service;
    // A copy for putting the state back if the agent declines to cancel.
    const ScannerState previous = state().scannerState;

    ScannerState cancelling;
    cancelling.status = ScanStatus::cancelled;
    cancelling.results = previous.results;
    cancelling.events = previous.events;
    cancelling.events.append(ScanEvent{now(), QStringLiteral("Local scan cancellation requested")});
    // Set before asking the agent. With the status no longer scanning, a second cancel returns at
    // once and progress stops advancing.
    setState(state().copyWith({.scannerState = std::move(cancelling)}));

    bool cancelled = true;
    try {
        cancelled = co_await service->cancelScan();
    } catch (const std::exception&) {
        cancelled = true; // the agent may have stopped before it could answer
    }
    if (!alive || !ticket) {
        co_return;
    }
    if (cancelled) {
        // Must come before recordAnalysis, which takes the current ticket: advanced afterwards, it
        // would void that ticket as well and the health read there would be discarded.
        m_generation.next(); // the pending answer of the cancelled request is ignored
        stopTicker();
        auto recording = recordAnalysis(cancelledResult());
        co_await std::move(recording);
        if (alive) {
            auto settling = settleAgent();
            Q_UNUSED(settling);
        }
    } else {
        // The agent declined, so the scan is shown as running again.
        setState(state().copyWith({.scannerState = previous}));
        // A tick during the request saw no scan and stopped the ticker.
        if (!m_ticker) {
            startTicker();
        }
    }
}

// Stands in for the agent's answer. With no known start, the end time serves as both and the
// duration is 0; a start 2.5 seconds earlier gives 2500 ms. It holds no scan result, so
// recordAnalysis adds to the analysis history but not to the scan history.
AgentAnalysisResult AgentDashboardController::cancelledResult() const {
    const QDateTime end = now();
    const QDateTime start = m_runStart.value_or(end);
    AgentAnalysisResult result;
    result.analysisId = m_analysisId.value_or(newAnalysisId());
    result.status = ScanStatus::cancelled;
    result.startedAt = start;
    result.completedAt = end;
    result.duration = std::chrono::milliseconds(start.msecsTo(end));
    return result;
}

// --- reporting and priors --------------------------------------------------------------------

QCoro::Task<> AgentDashboardController::reportState(QString id, AnalysisStateReport report) {
    if (id.isEmpty()) {
        co_return;
    }
    const LivenessToken alive = aliveToken();
    const std::shared_ptr<TimerSource> timers = m_timers;
    // Copied now, since a newer run may change m_runType while this report is still being retried.
    const AnalysisType type = m_runType;
    try {
        if (!m_ref.read(analysisSessionProvider)) {
            co_return;
        }
        const std::shared_ptr<AnalysisStateApi> api = m_ref.read(analysisStateApiProvider);
        // Makes at most reportAttempts tries with a pause between them and none after the last.
        // When all fail, the task ends without throwing and the analysis itself is unaffected.
        for (int attempt = 1; attempt <= reportAttempts; ++attempt) {
            if (!alive) {
                co_return;
            }
            // C++ does not allow co_await inside a catch handler, so the outcome is carried out in
            // this flag and the pause happens below.
            bool reported = false;
            try {
                auto reporting = api->report(id, report, type);
                co_await std::move(reporting);
                reported = true;
            } catch (const std::exception& error) {
                qCInfo(lcAnalysis).noquote()
                    << "[AgentDashboard] reporting the analysis state failed (attempt" << attempt
                    << "):" << errorTypeName(error);
            }
            if (reported) {
                if (alive) {
                    // Invalidated only after a successful report, so that these providers fetch
                    // the newly reported state. m_ref belongs to the controller, hence the token
                    // test.
                    m_ref.invalidate(analysisStatePageProvider);
                    m_ref.invalidate(hasCompletedAnalysisProvider);
                    m_ref.invalidate(hasAnyAnalysisProvider);
                    m_ref.invalidate(hasSchedulableAnalysisProvider);
                }
                co_return;
            }
            if (attempt < reportAttempts) {
                auto pause = sleepFor(timers, reportRetryDelay);
                co_await std::move(pause);
            }
        }
    } catch (const std::exception& error) {
        qCWarning(lcAnalysis) << "[AgentDashboard] reporting the analysis state stopped:"
                              << errorTypeName(error);
    }
}

// Purely an aid to the estimate: with no preferences, nothing stored for the scope or a failing
// read, the run goes on with the estimator as it was reset.
void AgentDashboardController::adoptLearnedPriors() {
    try {
        const auto preferences = m_ref.read(sharedPreferencesProvider);
        if (!preferences) {
            return;
        }
        if (const auto priors = ScanPriorsStore(*preferences).load(m_priorsScope)) {
            m_estimator.adoptPriors(*priors);
        }
    } catch (const std::exception& error) {
        qCInfo(lcAnalysis) << "[AgentDashboard] no learned priors:" << errorTypeName(error);
    }
}

void AgentDashboardController::learnPriors() {
    const ScanRunPriors measured = m_estimator.measured();
    // A run without measured durations has nothing to teach, and the stored priors stay as they
    // are.
    if (!measured.hasDurations()) {
        return;
    }
    try {
        const auto preferences = m_ref.read(sharedPreferencesProvider);
        if (preferences) {
            // The measured values are merged into the priors the run worked with instead of
            // replacing them. This also happens after cancelled runs, if anything had been
            // measured by then.
            ScanPriorsStore(*preferences)
                .save(m_priorsScope, m_estimator.priors().mergedWith(measured));
        }
    } catch (const std::exception& error) {
        qCInfo(lcAnalysis) << "[AgentDashboard] priors not stored:" << errorTypeName(error);
    }
}

// --- progress --------------------------------------------------------------------------------

void AgentDashboardController::appendAgentEvent(const ScanEvent& event) {
    if (!isMounted()) {
        return;
    }
    const ScannerState& current = state().scannerState;
    QList<ScanEvent> events = current.events;
    events.append(event);
    std::optional<ScanProgress> progress = current.progress;
    // Events are added to the list in any status, but only during a scan do they move the
    // estimator. The marker steps are applied first, so that the projection already reflects the
    // phase this event announces.
    if (current.status == ScanStatus::scanning) {
        applyScanMarkerSteps(m_estimator,
                             scanMarkerSteps(event.message, elapsedAt(event.timestamp)));
        progress = project(progress, event.timestamp);
    }
    setState(state().copyWith({.scannerState = current.copyWith(progress, std::move(events))}));
}

std::optional<std::chrono::microseconds>
AgentDashboardController::elapsedAt(const QDateTime& at) const {
    if (!m_runStart) {
        return std::nullopt;
    }
    // Clamped at zero: an event stamped 200 ms before the run start counts as 0, and one stamped
    // 1500 ms after it gives 1,500,000 microseconds.
    return std::chrono::microseconds(std::max<qint64>(0, m_runStart->msecsTo(at)) * 1000);
}

// Advances the estimator to the given time and returns what it projects, keeping the label shown
// so far. Before a first run there is no start time, and the progress comes back unchanged.
std::optional<ScanProgress>
AgentDashboardController::project(const std::optional<ScanProgress>& progress,
                                  const QDateTime& at) {
    const auto elapsed = elapsedAt(at);
    if (!elapsed) {
        return progress;
    }
    const ScanProjection projection = m_estimator.update(*elapsed);
    return ScanProgress{progress ? progress->label : kRunningAnalysis, projection.percent,
                        projection.remaining, projection.phase};
}

void AgentDashboardController::startTicker() {
    m_ticker = m_timers->callAfter(tickInterval, [this] { tick(); });
}

void AgentDashboardController::stopTicker() {
    m_ticker.reset();
}

void AgentDashboardController::tick() {
    if (!isMounted() || state().scannerState.status != ScanStatus::scanning) {
        // The empty pointer is also how cancelScan learns that the ticker has stopped and must be
        // started again.
        m_ticker.reset();
        return;
    }
    // Armed again before the projection, so the early return below does not end the ticking.
    startTicker();
    const std::optional<ScanProgress>& current = state().scannerState.progress;
    const auto projected = project(current, now());
    // If percent, remaining time and phase are all the same, the state is left alone and listeners
    // are not notified for nothing.
    if (!projected ||
        (current && projected->percent == current->percent &&
         projected->remaining == current->remaining && projected->phase == current->phase)) {
        return;
    }
    setState(state().copyWith({.scannerState = state().scannerState.copyWith(projected)}));
}

} // namespace ostrel

// --- providers -----------------------------------------------------------------------------------

const NotifierProvider<ostrel::AgentDashboardController>
    agentDashboardProvider(QStringLiteral("agentDashboardProvider"), [](Ref ref) {
        auto service = ref.watch(localAgentServiceProvider);
        return std::make_unique<ostrel::AgentDashboardController>(std::move(service), ref);
    });

// Containers share this one lock, so controllers in different containers compete for the same
// lease, and one of them may have to answer busyElsewhere.
const Provider<std::shared_ptr<ostrel::AnalysisRunLock>> analysisRunLockProvider(
    QStringLiteral("analysisRunLockProvider"),
    [](Ref) {
        // The process-wide lock is never deleted; the pointer only shares it.
        return std::shared_ptr<ostrel::AnalysisRunLock>(&ostrel::AnalysisRunLock::instance(),
                                                        [](ostrel::AnalysisRunLock*) {});
    },
    Lifetime::KeepAlive);

// The controller reads this once, on construction. Run start, tick and completion times come from
// it, whereas agent events bring their own timestamps, so both must follow the same clock for
// elapsed times to make sense.
const Provider<std::function<QDateTime()>> analysisClockProvider(
    QStringLiteral("analysisClockProvider"),
    [](Ref) -> std::function<QDateTime()> { return [] { return QDateTime::currentDateTime(); }; },
    Lifetime::KeepAlive);
