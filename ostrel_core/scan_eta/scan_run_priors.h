#pragma once

#include "ostrel_core/agent/agent_enums.h"
#include "ostrel_core/agent/json_readers.h"

#include <QList>

#include <chrono>
#include <map>
#include <optional>

namespace ostrel {

// Expected duration per phase and expected cost per unit of work (MiB for hash, files for the
// scanners), learnt from earlier runs on this machine.
class ScanRunPriors {
public:
    using Durations = std::map<ScanRunPhase, std::chrono::microseconds>;
    using UnitCosts = std::map<ScanRunPhase, qint64>; // microseconds per unit

    ScanRunPriors() = default;
    ScanRunPriors(Durations durations, UnitCosts perUnitUs);

    // The priors of a machine nothing was learnt on yet; durations add up to 491 s.
    static const ScanRunPriors& defaults();

    const Durations& durations() const { return m_durations; }
    const UnitCosts& perUnitUs() const { return m_perUnitUs; }
    std::optional<std::chrono::microseconds> duration(ScanRunPhase phase) const;
    std::optional<qint64> costPerUnit(ScanRunPhase phase) const;
    bool hasDurations() const { return !m_durations.empty(); }
    // Phases with a duration, in run order.
    QList<ScanRunPhase> order() const;

    // Blends `other` in: a phase known to both gets 35 % of this and 65 % of other.
    ScanRunPriors mergedWith(const ScanRunPriors& other) const;

    // {"phase_ms": {...}, "per_unit_us": {...}}
    json::Json toJson() const;
    // Skips unknown phases and out-of-range values; none when no duration survives.
    static std::optional<ScanRunPriors> fromJson(const json::Json& value);

    bool operator==(const ScanRunPriors&) const = default;

private:
    Durations m_durations;
    UnitCosts m_perUnitUs;
};

} // namespace ostrel
