/*
 * Translates the agent's enums to and from their wire names. Each enum has a table whose index is
 * the enumerator's value, so one table serves both directions: lookup searches it for a text, and
 * toWireString indexes it. The decoders handle older spellings before the table and apply their
 * fallback after it. Changing an enum means changing its table in the same position.
 */
#include "ostrel_core/agent/agent_enums.h"

#include <array>

namespace ostrel {

namespace {

// The position found is cast straight to the enum, so "scanning" at index 1 of scanStatusNames
// gives ScanStatus::scanning. The comparison is exact and case-sensitive.
template <typename Enum, std::size_t N>
std::optional<Enum> lookup(const std::array<const char*, N>& names, const QString& text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(names[i])) {
            return static_cast<Enum>(i);
        }
    }
    return std::nullopt;
}

constexpr std::array<const char*, 8> agentRunStatusNames = {"starting", "initializing", "idle",
                                                            "scanning", "finalizing",   "error",
                                                            "stopped",  "unavailable"};
constexpr std::array<const char*, 6> scanStatusNames = {"idle",      "scanning", "validating",
                                                        "completed", "error",    "cancelled"};
constexpr std::array<const char*, 2> analysisTypeNames = {"manual", "automatic"};
constexpr std::array<const char*, 5> periodicityNames = {"none", "daily", "weekly", "biweekly",
                                                         "monthly"};
// Sized by scanRunPhaseCount: an extra name fails to compile, but a missing one would leave a null
// entry at the end.
constexpr std::array<const char*, scanRunPhaseCount> phaseNames = {
    "startup", "collect",         "discover", "hash",     "yara",
    "clamav",  "embeddedDomains", "finalize", "wholeRun", "bundle"};

} // namespace

AgentRunStatus agentRunStatusFromString(const std::optional<QString>& text) {
    if (!text) {
        return AgentRunStatus::unavailable;
    }
    // The older spellings aren't in the table, so without these checks they would decode as
    // unavailable. They don't round-trip: "running" becomes idle, which is written back as "idle".
    if (*text == QLatin1String("warming")) {
        return AgentRunStatus::initializing;
    }
    if (*text == QLatin1String("running")) {
        return AgentRunStatus::idle;
    }
    if (*text == QLatin1String("stopping")) {
        return AgentRunStatus::stopped;
    }
    return lookup<AgentRunStatus>(agentRunStatusNames, *text).value_or(AgentRunStatus::unavailable);
}

ScanStatus scanStatusFromString(const std::optional<QString>& text) {
    if (!text) {
        return ScanStatus::idle;
    }
    if (*text == QLatin1String("canceled")) {
        return ScanStatus::cancelled;
    }
    return lookup<ScanStatus>(scanStatusNames, *text).value_or(ScanStatus::idle);
}

AnalysisType analysisTypeFromString(const std::optional<QString>& text) {
    // Anything but the exact text "automatic", including no text, counts as manual.
    return text && *text == QLatin1String("automatic") ? AnalysisType::automatic
                                                       : AnalysisType::manual;
}

AnalysisPeriodicity analysisPeriodicityFromString(const std::optional<QString>& text) {
    if (!text) {
        return AnalysisPeriodicity::none;
    }
    return lookup<AnalysisPeriodicity>(periodicityNames, *text).value_or(AnalysisPeriodicity::none);
}

std::optional<ScanRunPhase> scanRunPhaseFromString(const QString& text) {
    return lookup<ScanRunPhase>(phaseNames, text);
}

QString toWireString(AgentRunStatus value) {
    // The index isn't checked, so the value must be a declared enumerator.
    return QLatin1String(agentRunStatusNames[std::size_t(value)]);
}
QString toWireString(ScanStatus value) {
    return QLatin1String(scanStatusNames[std::size_t(value)]);
}
QString toWireString(AnalysisType value) {
    return QLatin1String(analysisTypeNames[std::size_t(value)]);
}
QString toWireString(AnalysisPeriodicity value) {
    return QLatin1String(periodicityNames[std::size_t(value)]);
}
QString toWireString(ScanRunPhase value) {
    return QLatin1String(phaseNames[std::size_t(value)]);
}

QString statusLabel(ScanStatus status) {
    QString name = toWireString(status);
    // Indexing the first character needs a non-empty name, which each entry of scanStatusNames is.
    name[0] = name[0].toUpper();
    return name;
}

} // namespace ostrel
