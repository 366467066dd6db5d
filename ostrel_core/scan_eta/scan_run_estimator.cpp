/*
 * Estimates how far a scan has got and how long it still needs, by combining priors with the
 * timings and unit counts of the current run. Phase events fill one record per phase; update turns
 * the records into a raw time left, smooths it against the previous one and derives the percent
 * from elapsed and remaining time. speedFactor scales the priors to the pace seen so far, and
 * measured returns the run's own figures as new priors. Between resets the shared elapsed time
 * never runs backwards.
 */
#include "ostrel_core/scan_eta/scan_run_estimator.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

using Micros = ScanRunEstimator::Micros;

namespace {

Micros roundMicros(double us) {
    return Micros(std::llround(us));
}

} // namespace

void ScanRunEstimator::reset() {
    // Adopted priors are dropped too, so adoptPriors has to come after reset.
    m_priors = ScanRunPriors::defaults();
    m_runs = {};
    m_current.reset();
    m_lastRemaining.reset();
    m_elapsed = Micros(0);
    m_percent = 0;
}

void ScanRunEstimator::adoptPriors(const ScanRunPriors& priors) {
    if (priors.hasDurations()) {
        m_priors = priors;
    }
}

std::optional<ScanPhaseRun> ScanRunEstimator::phaseRun(ScanRunPhase phase) const {
    return run(phase);
}

Micros ScanRunEstimator::advanceTo(std::optional<Micros> elapsed) {
    if (!elapsed) {
        return m_elapsed;
    }
    // The shared clock only grows, but the caller's own time is returned: an event stamped 8 s
    // when the clock shows 10 s is recorded at 8 s.
    m_elapsed = std::max(m_elapsed, *elapsed);
    return *elapsed;
}

void ScanRunEstimator::beginPhase(ScanRunPhase phase, std::optional<Micros> elapsed) {
    const Micros t = advanceTo(elapsed);
    const QList<ScanRunPhase> order = m_priors.order();
    const qsizetype index = order.indexOf(phase);
    // A phase outside the priors' order is ignored, although its time has already moved the clock.
    if (index < 0) {
        return;
    }
    // Reaching a phase closes every earlier one the agent never reported as done.
    for (qsizetype i = 0; i < index; ++i) {
        auto& earlier = run(order[i]);
        if (earlier && !earlier->end) {
            earlier->end = t;
        }
    }
    auto& current = run(phase);
    if (!current) {
        current = ScanPhaseRun{t, std::nullopt, std::nullopt, 0, std::nullopt};
    } else {
        // The record can exist without a start when planUnits came first. A phase begun again
        // keeps its first start and its units, and only its end is cleared.
        if (!current->start) {
            current->start = t;
        }
        current->end.reset();
    }
    m_current = phase;
}

void ScanRunEstimator::completePhase(ScanRunPhase phase, std::optional<Micros> elapsed) {
    const Micros t = advanceTo(elapsed);
    auto& r = run(phase);
    if (!r) {
        // A phase completed without ever being seen gets a length of zero.
        r = ScanPhaseRun{t, t, std::nullopt, 0, std::nullopt};
        return;
    }
    if (!r->start) {
        r->start = t;
    }
    r->end = t;
    if (m_current == phase) {
        m_current.reset();
    }
}

void ScanRunEstimator::planUnits(ScanRunPhase phase, double units) {
    // Written as a negation so that NaN is rejected along with negative values.
    if (!(units >= 0)) {
        return;
    }
    auto& r = run(phase);
    if (!r) {
        r = ScanPhaseRun{};
    }
    r->plannedUnits = units;
}

void ScanRunEstimator::reportUnits(ScanRunPhase phase, double processed, double total) {
    auto& r = run(phase);
    if (!(total > 0) || !(processed >= 0) || !r) {
        return;
    }
    r->plannedUnits = total;
    // Only a higher count is progress. A repeated or lower one leaves lastProgressAt alone, so
    // remainingInCurrent sees the silence grow.
    if (processed > r->processedUnits) {
        r->processedUnits = processed;
        r->lastProgressAt = m_elapsed;
    }
}

ScanProjection ScanRunEstimator::update(Micros elapsed) {
    m_elapsed = std::max(m_elapsed, elapsed);
    const double now = double(m_elapsed.count());
    const auto raw = remaining();
    // Without an estimate the percent follows the sum of the prior durations: 2 s into a planned
    // 100 s gives 2.
    if (!raw) {
        Micros planned{0};
        for (const auto& [phase, duration] : m_priors.durations()) {
            planned += duration;
        }
        if (planned.count() > 0) {
            advancePercent(now / double(planned.count()) * 100);
        }
        return {m_current, m_percent, std::nullopt};
    }
    const Micros smoothed = smooth(*raw);
    m_lastRemaining = smoothed;
    const double total = now + double(smoothed.count());
    // With 30 s elapsed and 90 s left this proposes 25; advancePercent ignores it if a higher
    // percent was already reached.
    advancePercent(total == 0 ? 0 : now / total * 100);
    return {m_current, m_percent, smoothed};
}

void ScanRunEstimator::advancePercent(double value) {
    // NaN is caught first because clamp would let it through.
    const double v = std::isnan(value) ? 0 : std::clamp(value, 0.0, 99.0);
    if (v > m_percent) {
        m_percent = v;
    }
}

Micros ScanRunEstimator::smooth(Micros raw) const {
    if (!m_lastRemaining) {
        return raw;
    }
    // Falling estimates are followed faster than rising ones.
    const double last = double(m_lastRemaining->count());
    const double delta = double(raw.count()) - last;
    // From a last value of 100 s, a raw 50 s gives 80 s and a raw 140 s gives 110 s.
    return roundMicros(last + delta * (raw < *m_lastRemaining ? 0.4 : 0.25));
}

std::optional<Micros> ScanRunEstimator::remaining() const {
    const QList<ScanRunPhase> order = m_priors.order();
    if (m_elapsed < minimumElapsedForEstimate || order.isEmpty()) {
        return std::nullopt;
    }
    const double k = speedFactor();
    // Without a current phase the index is -1, so every phase that has not ended counts as still
    // ahead.
    const qsizetype c = m_current ? order.indexOf(*m_current) : -1;
    Micros sum{0};
    for (qsizetype i = 0; i < order.size(); ++i) {
        const auto& r = run(order[i]);
        if (r && r->end) {
            continue;
        }
        if (i == c && r) {
            sum += remainingInCurrent(order[i], *r, k);
        } else if (i > c) {
            sum += expectedTime(order[i], k);
        }
    }
    return std::min(sum, maximumRemaining);
}

Micros ScanRunEstimator::expectedTime(ScanRunPhase phase, double k) const {
    const auto& r = run(phase);
    const auto cost = m_priors.costPerUnit(phase);
    // Announced units with a known unit cost take precedence over the prior duration: 200 units at
    // 50,000 µs and a factor of 2 give 20 s.
    if (r && r->plannedUnits && *r->plannedUnits > 0 && cost && *cost > 0) {
        return roundMicros(*r->plannedUnits * double(*cost) * k);
    }
    const double prior = double(m_priors.duration(phase).value_or(Micros(0)).count());
    return roundMicros(prior * k);
}

Micros ScanRunEstimator::remainingInCurrent(ScanRunPhase phase, const ScanPhaseRun& r,
                                            double k) const {
    const double now = double(m_elapsed.count());
    const double start = double(r.start.value_or(m_elapsed).count());
    const double planned = r.plannedUnits.value_or(0);
    if (planned > 0 && r.processedUnits > 0 && r.lastProgressAt &&
        double(r.lastProgressAt->count()) - start > 0) {
        // Extrapolate the phase's own rate, less the time since its last progress report.
        const double last = double(r.lastProgressAt->count());
        const double rate = r.processedUnits / (last - start);
        // Started at 10 s with 40 of 100 units done by 30 s, the rate is 2 units per second. At 34
        // s the other 60 units need 30 s less the 4 s since the report, so 26 s.
        const double estimate = (planned - r.processedUnits) / rate - (now - last);
        return roundMicros(std::max(estimate, (now - last) * 0.25));
    }
    const Micros left = expectedTime(phase, k) - Micros(std::llround(now - start));
    // Keeps an overdue phase from reaching zero or going negative: expected to take 20 s and
    // running for 24 s, it still gets 6 s.
    const Micros floor = roundMicros((now - start) * 0.25);
    return std::max(left, floor);
}

// Divides summed actual time by summed expected time, so phases with more expected work weigh
// more. Work expected to take 10 s that took 20 s gives 2; with nothing usable measured the factor
// is 1.
double ScanRunEstimator::speedFactor() const {
    double expected = 0;
    double actual = 0;
    for (int i = 0; i < scanRunPhaseCount; ++i) {
        const auto phase = ScanRunPhase(i);
        const auto& r = run(phase);
        const auto cost = m_priors.costPerUnit(phase);
        if (!r || !r->start || !cost || *cost < 1) {
            continue;
        }
        const double planned = r->plannedUnits.value_or(0);
        if (r->end) {
            if (planned > 0) {
                expected += planned * double(*cost);
                actual += double((*r->end - *r->start).count());
            }
        } else if (r->lastProgressAt && r->processedUnits > 0 && planned > 0 &&
                   r->processedUnits / planned >= 0.05) {
            // A running phase joins once 5 percent of its units are done. Its time ends at the
            // last report, not now, so that it matches the units counted.
            expected += r->processedUnits * double(*cost);
            actual += double((*r->lastProgressAt - *r->start).count());
        }
    }
    if (expected > 0 && actual > 0) {
        return std::clamp(actual / expected, 0.25, 8.0);
    }
    return 1.0;
}

ScanRunPriors ScanRunEstimator::measured() const {
    ScanRunPriors::Durations durations;
    ScanRunPriors::UnitCosts costs;
    for (int i = 0; i < scanRunPhaseCount; ++i) {
        const auto phase = ScanRunPhase(i);
        const auto& r = run(phase);
        // Phases still open are left out. An end before the start is possible because advanceTo
        // passes on event times as given.
        if (!r || !r->start || !r->end || *r->end < *r->start) {
            continue;
        }
        const Micros duration = *r->end - *r->start;
        durations[phase] = duration;
        if (r->plannedUnits && *r->plannedUnits > 0 && duration.count() > 0) {
            // The cost is an average over the planned units: 2 s for 400 units gives 5,000 µs
            // each.
            costs[phase] = std::llround(double(duration.count()) / *r->plannedUnits);
        }
    }
    return ScanRunPriors(std::move(durations), std::move(costs));
}

} // namespace ostrel
