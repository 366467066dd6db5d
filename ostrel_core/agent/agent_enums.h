#pragma once

#include <QString>

#include <optional>

namespace ostrel {

// Lifecycle of the agent process as /health reports it.
enum class AgentRunStatus {
    starting,
    initializing,
    idle,
    scanning,
    finalizing,
    error,
    stopped,
    unavailable
};

enum class ScanStatus { idle, scanning, validating, completed, error, cancelled };

enum class AnalysisType { manual, automatic };

enum class AnalysisPeriodicity { none, daily, weekly, biweekly, monthly };

// Phases of one analysis run, in run order (the estimator relies on this order).
enum class ScanRunPhase {
    startup,
    collect,
    discover,
    hash,
    yara,
    clamav,
    embeddedDomains,
    finalize,
    wholeRun,
    bundle
};
inline constexpr int scanRunPhaseCount = 10;

// Decoders accept the agent's older spellings; unknown values fall back as noted.
AgentRunStatus agentRunStatusFromString(const std::optional<QString>& text); // -> unavailable
ScanStatus scanStatusFromString(const std::optional<QString>& text);         // -> idle
AnalysisType analysisTypeFromString(const std::optional<QString>& text);     // -> manual
AnalysisPeriodicity analysisPeriodicityFromString(const std::optional<QString>& text); // -> none
std::optional<ScanRunPhase> scanRunPhaseFromString(const QString& text); // exact names only

QString toWireString(AgentRunStatus value);
QString toWireString(ScanStatus value);
QString toWireString(AnalysisType value);
QString toWireString(AnalysisPeriodicity value);
QString toWireString(ScanRunPhase value);

// "Idle", "Scanning", ... : the name with its first letter in upper case.
QString statusLabel(ScanStatus status);

} // namespace ostrel
