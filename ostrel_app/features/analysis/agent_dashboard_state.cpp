/*
 * Builds updated copies of the dashboard state and answers two questions about it. copyWith starts
 * from the current state and overwrites the fields whose entry in Changes is set, so the object it
 * is called on stays as it was. The predicates derive their answers from the same fields and store
 * nothing.
 */
#include "ostrel_app/features/analysis/agent_dashboard_state.h"

#include <algorithm>

namespace ostrel {

namespace {
// For fields that are not optional themselves; an unset change keeps the current value.
template <typename T> void take(T& field, std::optional<T>& change) {
    if (change) {
        field = std::move(*change);
    }
}
} // namespace

AgentHealth AgentDashboardState::initialHealth() {
    return AgentHealth::unavailable(QStringLiteral("Agent not started yet"));
}

AgentDashboardState AgentDashboardState::copyWith(Changes changes) const {
    AgentDashboardState next = *this;
    take(next.health, changes.health);
    take(next.scannerState, changes.scannerState);
    // Here the field is optional too, so the whole optional moves over. Unset still means keep,
    // which is why copyWith cannot empty it.
    if (changes.deviceInfo) {
        next.deviceInfo = std::move(changes.deviceInfo);
    }
    if (changes.networkInfo) {
        next.networkInfo = std::move(changes.networkInfo);
    }
    if (changes.lastScan) {
        next.lastScan = std::move(changes.lastScan);
    }
    if (changes.lastAnalysis) {
        next.lastAnalysis = std::move(changes.lastAnalysis);
    }
    take(next.scanHistory, changes.scanHistory);
    take(next.analysisHistory, changes.analysisHistory);
    take(next.scanRoots, changes.scanRoots);
    take(next.isLoading, changes.isLoading);
    take(next.bundleStatus, changes.bundleStatus);
    if (changes.clearError) {
        next.error.reset();
    } else if (changes.error) {
        next.error = std::move(changes.error);
    }
    return next;
}

bool AgentDashboardState::canStartAnalysis() const {
    // scannerState and health are replaced independently, so either one showing a scan blocks a
    // start.
    return !isLoading && scannerState.status != ScanStatus::scanning &&
           health.status != AgentRunStatus::scanning &&
           health.status != AgentRunStatus::finalizing && health.capabilities.canRunFullAnalysis();
}

bool AgentDashboardState::sessionHasCompletedAnalysis() const {
    // An empty history gives false.
    return std::any_of(
        analysisHistory.begin(), analysisHistory.end(),
        [](const AgentAnalysisResult& r) { return r.status == ScanStatus::completed; });
}

} // namespace ostrel
