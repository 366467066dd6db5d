/*
 * Keeps learnt priors between runs as one JSON text per scope in QSettings. Callers can take the
 * scope from scopeFor; load and save both build their key through keyFor, so they meet at the same
 * entry. The settings object is held by reference and must outlive the store.
 */
#include "ostrel_core/scan_eta/scan_priors_store.h"

#include "ostrel_core/scan_eta/scan_eta_logging.h"

#include <QSettings>

#include <nlohmann/json.hpp>

namespace ostrel {

ScanPriorsStore::ScanPriorsStore(QSettings& preferences)
    : m_preferences(preferences) {}

QString ScanPriorsStore::keyFor(const QString& scope) {
    return QStringLiteral("scan_run_priors_v1_") + scope;
}

QString ScanPriorsStore::scopeFor(const QStringList& roots) {
    return roots.isEmpty() ? QStringLiteral("full") : QStringLiteral("custom");
}

std::optional<ScanRunPriors> ScanPriorsStore::load(const QString& scope) const {
    const QString text = m_preferences.value(keyFor(scope)).toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // With exceptions off, a syntax error yields a discarded value, which is not an object either,
    // so one check covers both cases.
    const auto value = json::Json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) {
        qCWarning(lcScanEta) << "ignoring unreadable learnt priors for scope" << scope;
        return std::nullopt;
    }
    return ScanRunPriors::fromJson(value);
}

void ScanPriorsStore::save(const QString& scope, const ScanRunPriors& priors) {
    // Returning here also leaves an earlier entry for the scope untouched.
    if (!priors.hasDurations()) {
        return;
    }
    try {
        m_preferences.setValue(keyFor(scope), QString::fromStdString(priors.toJson().dump()));
    } catch (const std::exception& error) {
        // Learning is a nicety; a run never fails because of it.
        qCWarning(lcScanEta) << "could not store learnt priors:" << error.what();
    }
}

} // namespace ostrel
