#pragma once

// While the signed-in shell is shown: asks the service every 5 minutes which schedules of this
// device are due and runs them through the analysis controller, and keeps the device scope
// token (which closed-app runs need) provisioned.

#include "ostrel_app/core/providers/async_guard.h"
#include "ostrel_app/core/providers/timer_source.h"
#include "ostrel_app/services/analysis_run_lock.h"
#include "ostrel_app/services/background_scheduling.h"
#include "ostrel_core/agent/agent_enums.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DeviceTokenProvisioner;

namespace ostrel {

class ScheduledAnalysisApi;

// What a check reads from the analysis controller's state.
struct ScheduleCheckView {
    std::optional<QString> deviceId; // the agent's hostname
    bool canStartAnalysis = false;
    bool isLoading = false;
    ScanStatus scannerStatus = ScanStatus::idle;
    AgentRunStatus healthStatus = AgentRunStatus::unavailable;
    bool canRunFullAnalysis = false;
};

// How one automatic run went: whether it started, and the status its analysis ended with.
struct ScheduledRunEnd {
    AnalysisStartOutcome outcome = AnalysisStartOutcome::started;
    ScanStatus status = ScanStatus::completed;
};

// Where the checker reaches the rest of the app; the provider wires these to providers, tests
// to fakes.
struct ScheduledAnalysisCheckerDeps {
    std::shared_ptr<TimerSource> timers;
    std::function<bool()> isSignedIn;
    std::function<ScheduleCheckView()> dashboard;
    std::function<AnalysisRunLeasePtr()> tryAcquire;
    std::function<std::shared_ptr<ScheduledAnalysisApi>()> api;
    // The controller's runAnalysis(type: automatic, lease: lease); waits for the whole analysis
    // and gives the status it ended with.
    std::function<QCoro::Task<ScheduledRunEnd>(AnalysisRunLeasePtr)> runAnalysis;
    std::function<void()> invalidateSchedules;
    // None while signed out or before the agent reported the device.
    std::function<std::shared_ptr<DeviceTokenProvisioner>()> provisioner;
    // Whether this device has schedules (waits for them to load).
    std::function<QCoro::Task<bool>()> hasSchedules;
    std::function<QCoro::Task<ClosedAppRuns>()> backgroundSync; // default: BackgroundScheduling
    std::function<void(const QString& targetId)> recordTap;     // default: AppTelemetry::tap
};

QString toString(AnalysisStartOutcome outcome);

// One step of the closed-app synchronisation chain; finished once it has run.
class ClosedAppSyncStep : public QObject {
    Q_OBJECT
public:
    bool done = false;
signals:
    void finished();
};

class ScheduledAnalysisChecker {
public:
    static constexpr std::chrono::milliseconds kCheckInterval{std::chrono::minutes(5)};
    static constexpr std::chrono::milliseconds kRetryInterval{std::chrono::seconds(20)};

    explicit ScheduledAnalysisChecker(ScheduledAnalysisCheckerDeps deps);
    ~ScheduledAnalysisChecker();
    ScheduledAnalysisChecker(const ScheduledAnalysisChecker&) = delete;
    ScheduledAnalysisChecker& operator=(const ScheduledAnalysisChecker&) = delete;

    // One check (the periodic timer runs it); never throws.
    QCoro::Task<> check();
    // Runs after the synchronisations already started; a failure gives `retrying`.
    QCoro::Task<ClosedAppRuns> syncClosedAppRuns();
    void dispose();

    bool isChecking() const { return m_checking; }
    bool isRetryArmed() const { return m_retry != nullptr; }

private:
    void armCheck();
    void armRetry();
    void startRetryTick();
    QCoro::Task<ClosedAppRuns> synchronise();
    QCoro::Task<> runDue(AnalysisRunLeasePtr lease, QString deviceId);

    ScheduledAnalysisCheckerDeps m_deps;
    Liveness m_liveness;
    std::unique_ptr<ScheduledCall> m_checkTimer;
    std::unique_ptr<ScheduledCall> m_retry;
    std::shared_ptr<ClosedAppSyncStep> m_tail;
    bool m_checking = false;
    bool m_disposed = false;
};

} // namespace ostrel
