#pragma once

// Turns one chunk of the agent's console output into steps of the scan time estimator: fixed
// phase markers ("scan.yara start", ...) and numbers written `name=integer`.

#include "ostrel_core/agent/agent_enums.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace ostrel {

class ScanRunEstimator;

struct ScanMarkerStep {
    enum class Kind { begin, complete, plan, report };

    Kind kind = Kind::begin;
    ScanRunPhase phase = ScanRunPhase::startup;
    // begin / complete: the event's time since the run started (none: the estimator's own).
    std::optional<std::chrono::microseconds> elapsed;
    // plan: units; report: processed and total units.
    double units = 0;
    double total = 0;

    bool operator==(const ScanMarkerStep&) const = default;
};

// The steps one event asks for, in order. A progress marker ends the reading of the event.
QList<ScanMarkerStep> scanMarkerSteps(const QString& text,
                                      std::optional<std::chrono::microseconds> elapsed);
void applyScanMarkerSteps(ScanRunEstimator& estimator, const QList<ScanMarkerStep>& steps);

} // namespace ostrel
