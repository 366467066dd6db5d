#pragma once

// The analysis state holder: keeps the agent's health fresh, runs one analysis at a time under
// the run lock, turns the agent's console output into a progress estimate, records finished
// analyses and reports their states to the service.

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/features/analysis/agent_dashboard_state.h"
#include "ostrel_app/services/analysis_run_lock.h"
#include "ostrel_app/services/python_agent_service.h"
#include "ostrel_core/agent/analysis_state.h"
#include "ostrel_core/scan_eta/scan_run_estimator.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ScheduledCall;
class TimerSource;

namespace ostrel {

class LoadingOverlayNotifier;

class AgentDashboardController : public StateNotifier<AgentDashboardState> {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds healthInterval = std::chrono::seconds(10);
    static constexpr std::chrono::milliseconds tickInterval = std::chrono::milliseconds(900);
    static constexpr std::chrono::milliseconds settleInterval = std::chrono::milliseconds(250);
    static constexpr int settleAttempts = 120;
    static constexpr std::chrono::milliseconds reportRetryDelay = std::chrono::seconds(2);
    static constexpr int reportAttempts = 3;

    // `ref` is the building provider's: the controller reads the session, the state API, the
    // run lock, timers, the clock and the preferences through it.
    AgentDashboardController(std::shared_ptr<AgentService> service, Ref ref);
    ~AgentDashboardController() override;

    // Starts one analysis and completes when it has ended. `paths` empty: the whole device.
    // A caller that already holds the run lock passes its lease; the controller then neither
    // takes nor releases the lock.
    QCoro::Task<AnalysisStartOutcome> runAnalysis(QStringList paths = {},
                                                  AnalysisType type = AnalysisType::manual,
                                                  AnalysisRunLeasePtr lease = nullptr);
    // Only while scanning.
    QCoro::Task<> cancelScan();
    // Starts the agent when needed and reloads health, device, network and bundle data.
    QCoro::Task<> refresh();
    // Stops timers and the event subscription (the container also does it at disposal).
    void dispose();

private:
    QCoro::Task<> runOnce(QStringList paths, AnalysisType type);
    QCoro::Task<> silentHealthRefresh();
    QCoro::Task<> recordAnalysis(AgentAnalysisResult result);
    QCoro::Task<> settleAgent();
    QCoro::Task<> reportState(QString id, AnalysisStateReport report);
    void adoptLearnedPriors();
    void learnPriors();
    void appendAgentEvent(const ScanEvent& event);
    std::optional<ScanProgress> project(const std::optional<ScanProgress>& progress,
                                        const QDateTime& at);
    std::optional<std::chrono::microseconds> elapsedAt(const QDateTime& at) const;
    void scheduleHealthRefresh();
    void startTicker();
    void stopTicker();
    void tick();
    AgentAnalysisResult cancelledResult() const;
    QDateTime now() const;
    void detach();

    std::shared_ptr<AgentService> m_service;
    Ref m_ref;
    std::shared_ptr<TimerSource> m_timers;
    std::shared_ptr<AnalysisRunLock> m_runLock;
    std::function<QDateTime()> m_clock;
    QPointer<LoadingOverlayNotifier> m_overlay;
    QMetaObject::Connection m_events;
    std::unique_ptr<ScheduledCall> m_firstRefresh;
    std::unique_ptr<ScheduledCall> m_healthTimer;
    std::unique_ptr<ScheduledCall> m_ticker;
    ScanRunEstimator m_estimator;
    QString m_priorsScope = QStringLiteral("full");
    Generation m_generation;
    std::optional<QString> m_analysisId;
    std::optional<QDateTime> m_runStart;
    QStringList m_runRoots;
    AnalysisType m_runType = AnalysisType::manual;
    AnalysisRunLeasePtr m_heldLease;
    int m_leaseOwner = 0;
    int m_startCounter = 0;
};

} // namespace ostrel

// Shared by the dashboard, the analysis details and the in-app schedule checker.
extern const NotifierProvider<ostrel::AgentDashboardController> agentDashboardProvider;
// The process-wide run lock (AnalysisRunLock::instance()).
extern const Provider<std::shared_ptr<ostrel::AnalysisRunLock>> analysisRunLockProvider;
// Where the controller reads the time (tests pin it).
extern const Provider<std::function<QDateTime()>> analysisClockProvider;
