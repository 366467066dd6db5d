#pragma once

// What the dashboard, the analysis details and the in-app schedule checker see of the agent and
// of the analyses of this app session.

#include "ostrel_core/agent/agent_contracts.h"
#include "ostrel_core/agent/scan_run_state.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace ostrel {

struct AgentDashboardState {
    AgentHealth health = initialHealth();
    ScannerState scannerState;
    std::optional<AgentDeviceInfo> deviceInfo;
    std::optional<AgentNetworkInfo> networkInfo;
    std::optional<AgentScanResult> lastScan;
    std::optional<AgentAnalysisResult> lastAnalysis;
    QList<AgentScanResult> scanHistory;         // newest first
    QList<AgentAnalysisResult> analysisHistory; // newest first, this app session only
    // Scan id -> the roots its run was given (empty: the agent's default scope). Scan results
    // do not say what they covered; the details page compares scans of the same roots.
    QMap<QString, QStringList> scanRoots;
    std::optional<QString> error;
    bool isLoading = false;
    BundleStatus bundleStatus;

    // The fields a copy replaces; unset ones are kept. clearError wins over error.
    struct Changes {
        std::optional<AgentHealth> health;
        std::optional<ScannerState> scannerState;
        std::optional<AgentDeviceInfo> deviceInfo;
        std::optional<AgentNetworkInfo> networkInfo;
        std::optional<AgentScanResult> lastScan;
        std::optional<AgentAnalysisResult> lastAnalysis;
        std::optional<QList<AgentScanResult>> scanHistory;
        std::optional<QList<AgentAnalysisResult>> analysisHistory;
        std::optional<QMap<QString, QStringList>> scanRoots;
        std::optional<QString> error;
        std::optional<bool> isLoading;
        std::optional<BundleStatus> bundleStatus;
        bool clearError = false;
    };
    AgentDashboardState copyWith(Changes changes) const;

    // Not busy, the agent not scanning or finalizing, and able to run a full analysis.
    bool canStartAnalysis() const;
    bool sessionHasCompletedAnalysis() const;

    static AgentHealth initialHealth();
};

} // namespace ostrel
