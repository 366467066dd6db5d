#pragma once

#include "ostrel_core/scan_eta/scan_run_priors.h"

#include <QStringList>

class QSettings;

namespace ostrel {

// Learnt priors per scope in the preferences store, under "scan_run_priors_v1_<scope>".
class ScanPriorsStore {
public:
    explicit ScanPriorsStore(QSettings& preferences);

    // None for a missing, empty or unreadable entry.
    std::optional<ScanRunPriors> load(const QString& scope) const;
    // Priors without durations are not stored. Never fails the caller.
    void save(const QString& scope, const ScanRunPriors& priors);

    // "full" for the whole device, "custom" when root paths were given.
    static QString scopeFor(const QStringList& roots);
    static QString keyFor(const QString& scope);

private:
    QSettings& m_preferences;
};

} // namespace ostrel
