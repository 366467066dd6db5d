#pragma once

// What the analysis controller publishes to the screens while a run goes on.

#include "ostrel_core/agent/agent_enums.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>

#include <chrono>
#include <optional>

namespace ostrel {

struct ScanEvent {
    QDateTime timestamp;
    QString message;

    bool operator==(const ScanEvent&) const = default;
};

struct ScanProgress {
    QString label;
    double percent = 0; // 0..100
    std::optional<std::chrono::microseconds> remaining;
    std::optional<ScanRunPhase> phase;

    bool operator==(const ScanProgress&) const = default;
};

// One finished run in the scanner's list; identified by its id alone.
struct ScanResult {
    QString id;
    qint64 filesScanned = 0;
    std::optional<QString> error;

    friend bool operator==(const ScanResult& a, const ScanResult& b) { return a.id == b.id; }
};

inline size_t qHash(const ScanResult& result, size_t seed = 0) {
    return qHash(result.id, seed);
}

struct ScannerState {
    ScanStatus status = ScanStatus::idle;
    QList<ScanResult> results; // newest first
    QList<ScanEvent> events;   // oldest first
    std::optional<ScanProgress> progress;
    std::optional<QString> analysisId;

    // Replaces the progress always and the events when given.
    ScannerState copyWith(std::optional<ScanProgress> newProgress,
                          std::optional<QList<ScanEvent>> newEvents = std::nullopt) const {
        ScannerState copy = *this;
        copy.progress = std::move(newProgress);
        if (newEvents) {
            copy.events = std::move(*newEvents);
        }
        return copy;
    }
};

} // namespace ostrel
