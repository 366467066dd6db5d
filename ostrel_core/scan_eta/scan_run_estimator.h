#pragma once

// Progress and time left of a running analysis, from the phases the agent reports, the units of
// work it announces and the priors. The percent only moves forward and stays below 100; the
// controller shows 100 itself when the run completes.

#include "ostrel_core/scan_eta/scan_run_priors.h"

#include <array>
#include <chrono>
#include <optional>

namespace ostrel {

struct ScanPhaseRun {
    std::optional<std::chrono::microseconds> start;
    std::optional<std::chrono::microseconds> end;
    std::optional<double> plannedUnits;
    double processedUnits = 0;
    std::optional<std::chrono::microseconds> lastProgressAt;

    bool operator==(const ScanPhaseRun&) const = default;
};

struct ScanProjection {
    std::optional<ScanRunPhase> phase;
    double percent = 0;
    std::optional<std::chrono::microseconds> remaining;

    bool operator==(const ScanProjection&) const = default;
};

class ScanRunEstimator {
public:
    using Micros = std::chrono::microseconds;

    static constexpr Micros minimumElapsedForEstimate = std::chrono::seconds(3);
    static constexpr Micros maximumRemaining = std::chrono::seconds(14400);

    void reset();
    // Ignored when `priors` has no duration.
    void adoptPriors(const ScanRunPriors& priors);

    // Times are elapsed since the run started; without one the estimator's own elapsed time is
    // used.
    void beginPhase(ScanRunPhase phase, std::optional<Micros> elapsed = std::nullopt);
    void completePhase(ScanRunPhase phase, std::optional<Micros> elapsed = std::nullopt);
    void planUnits(ScanRunPhase phase, double units);
    void reportUnits(ScanRunPhase phase, double processed, double total);

    ScanProjection update(Micros elapsed);
    // Phase durations and unit costs seen in this run.
    ScanRunPriors measured() const;

    // How much slower (> 1) or faster (< 1) this machine works than the priors, 0.25..8.
    double speedFactor() const;

    const ScanRunPriors& priors() const { return m_priors; }
    std::optional<ScanPhaseRun> phaseRun(ScanRunPhase phase) const;
    std::optional<ScanRunPhase> currentPhase() const { return m_current; }
    Micros elapsed() const { return m_elapsed; }
    double percent() const { return m_percent; }

private:
    using Runs = std::array<std::optional<ScanPhaseRun>, scanRunPhaseCount>;

    std::optional<ScanPhaseRun>& run(ScanRunPhase phase) { return m_runs[std::size_t(phase)]; }
    const std::optional<ScanPhaseRun>& run(ScanRunPhase phase) const {
        return m_runs[std::size_t(phase)];
    }
    Micros advanceTo(std::optional<Micros> elapsed);
    void advancePercent(double value);
    std::optional<Micros> remaining() const;
    Micros expectedTime(ScanRunPhase phase, double k) const;
    Micros remainingInCurrent(ScanRunPhase phase, const ScanPhaseRun& run, double k) const;
    Micros smooth(Micros raw) const;

    ScanRunPriors m_priors = ScanRunPriors::defaults();
    Runs m_runs;
    std::optional<ScanRunPhase> m_current;
    Micros m_elapsed{0};
    double m_percent = 0;
    std::optional<Micros> m_lastRemaining;
};

} // namespace ostrel
