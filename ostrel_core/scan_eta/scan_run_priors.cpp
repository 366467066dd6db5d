/*
 * Keeps expected phase durations and unit costs in two maps, looks them up, merges them and
 * converts them to and from JSON. The maps are independent, so a phase may have a duration without
 * a cost. mergedWith() builds a new object and changes neither input. Values are held in
 * microseconds, but toJson() writes durations as whole milliseconds, so a round trip can lose the
 * part below one millisecond.
 */
#include "ostrel_core/scan_eta/scan_run_priors.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace ostrel {

using namespace std::chrono;
using json::Json;

ScanRunPriors::ScanRunPriors(Durations durations, UnitCosts perUnitUs)
    : m_durations(std::move(durations))
    , m_perUnitUs(std::move(perUnitUs)) {}

const ScanRunPriors& ScanRunPriors::defaults() {
    // Built once on the first call and shared afterwards, so the returned reference stays valid
    // for later callers. Only four phases get a unit cost; for the others costPerUnit() returns
    // none.
    static const ScanRunPriors priors(
        {
            {ScanRunPhase::startup, milliseconds(500)},
            {ScanRunPhase::collect, milliseconds(2500)},
            {ScanRunPhase::discover, seconds(40)},
            {ScanRunPhase::hash, seconds(240)},
            {ScanRunPhase::yara, seconds(33)},
            {ScanRunPhase::clamav, seconds(5)},
            {ScanRunPhase::embeddedDomains, seconds(160)},
            {ScanRunPhase::finalize, seconds(1)},
            {ScanRunPhase::bundle, seconds(9)},
        },
        {
            {ScanRunPhase::hash, 43752},
            {ScanRunPhase::yara, 1650},
            {ScanRunPhase::clamav, 209},
            {ScanRunPhase::embeddedDomains, 8150},
        });
    return priors;
}

std::optional<microseconds> ScanRunPriors::duration(ScanRunPhase phase) const {
    const auto it = m_durations.find(phase);
    return it == m_durations.end() ? std::nullopt : std::optional(it->second);
}

std::optional<qint64> ScanRunPriors::costPerUnit(ScanRunPhase phase) const {
    const auto it = m_perUnitUs.find(phase);
    return it == m_perUnitUs.end() ? std::nullopt : std::optional(it->second);
}

QList<ScanRunPhase> ScanRunPriors::order() const {
    QList<ScanRunPhase> phases;
    for (const auto& [phase, duration] : m_durations) { // std::map keeps run order
        phases.append(phase);
    }
    return phases;
}

namespace {

// Beyond this a stored value would overflow microseconds; only a damaged store holds such values.
constexpr double maxStoredMicroseconds = 9.0e18;

// With mine 1000 and theirs 2000 the result is 350 + 1300 = 1650. The sum is taken in double and
// rounded to the nearest integer.
qint64 blend(qint64 mine, qint64 theirs) {
    return std::llround(double(mine) * 0.35 + double(theirs) * 0.65);
}

} // namespace

ScanRunPriors ScanRunPriors::mergedWith(const ScanRunPriors& other) const {
    Durations durations = m_durations;
    for (const auto& [phase, theirs] : other.m_durations) {
        const auto it = durations.find(phase);
        // A phase found only in other is copied unweighted. Inserting into a std::map leaves
        // iterators valid, end() included, so the comparison holds although this statement may add
        // the phase.
        durations[phase] = it == durations.end()
                               ? theirs
                               : microseconds(blend(it->second.count(), theirs.count()));
    }
    UnitCosts costs = m_perUnitUs;
    for (const auto& [phase, theirs] : other.m_perUnitUs) {
        const auto it = costs.find(phase);
        costs[phase] = it == costs.end() ? theirs : blend(it->second, theirs);
    }
    return ScanRunPriors(std::move(durations), std::move(costs));
}

Json ScanRunPriors::toJson() const {
    Json phaseMs = Json::object();
    for (const auto& [phase, duration] : m_durations) {
        // duration_cast cuts towards zero: 1999 us is written as 1 and 400 us as 0, which
        // fromJson() still accepts as a duration.
        phaseMs[toWireString(phase).toStdString()] = duration_cast<milliseconds>(duration).count();
    }
    Json perUnit = Json::object();
    for (const auto& [phase, cost] : m_perUnitUs) {
        perUnit[toWireString(phase).toStdString()] = cost;
    }
    Json out = Json::object();
    out["phase_ms"] = std::move(phaseMs);
    out["per_unit_us"] = std::move(perUnit);
    return out;
}

std::optional<ScanRunPriors> ScanRunPriors::fromJson(const Json& value) {
    Durations durations;
    const Json& phaseMs = json::member(value, "phase_ms");
    if (phaseMs.is_object()) {
        for (const auto& [name, entry] : phaseMs.items()) {
            const auto phase = scanRunPhaseFromString(QString::fromStdString(name));
            if (!phase || !entry.is_number()) {
                continue;
            }
            const double ms = entry.get<double>();
            // The limit is tested in microseconds because the map stores the value multiplied by
            // 1000. It stays below the qint64 maximum of about 9.22e18, so neither llround() nor
            // that multiplication overflows.
            if (ms >= 0 && ms * 1000 < maxStoredMicroseconds) {
                durations[*phase] = milliseconds(std::llround(ms));
            }
        }
    }
    // Tested before the costs are read, so a store that holds only per_unit_us gives none as well.
    if (durations.empty()) {
        return std::nullopt;
    }
    UnitCosts costs;
    const Json& perUnit = json::member(value, "per_unit_us");
    if (perUnit.is_object()) {
        for (const auto& [name, entry] : perUnit.items()) {
            const auto phase = scanRunPhaseFromString(QString::fromStdString(name));
            if (!phase || !entry.is_number()) {
                continue;
            }
            // A cost that rounds to nothing is skipped like a zero one, or it would not read
            // back once stored.
            const double us = entry.get<double>();
            // llround() turns 0.5 into 1, the smallest cost that is kept, while 0.4 would become
            // 0.
            if (us >= 0.5 && us < maxStoredMicroseconds) {
                costs[*phase] = std::llround(us);
            }
        }
    }
    return ScanRunPriors(std::move(durations), std::move(costs));
}

} // namespace ostrel
