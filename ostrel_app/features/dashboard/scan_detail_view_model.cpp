/*
 * Finds one scan in the dashboard state's history and turns it into strings and variant lists that
 * QML can bind to. New state and a new id both lead to update(), which rebuilds m_scan and
 * m_changes and then emits one signal shared by the properties. The list and text getters convert
 * from m_scan on each call and return an empty value while it is unset. Because m_scan is a copy,
 * the getters do not depend on the history list staying as it was.
 */
#include "ostrel_app/features/dashboard/scan_detail_view_model.h"

#include "ostrel_app/features/analysis/agent_dashboard_controller.h"
#include "ostrel_core/agent/format_bytes.h"
#include "ostrel_core/dashboard/scan_changes.h"
#include "ostrel_core/utils/display_formats.h"

using namespace ostrel;

namespace {

// An absent time gives an empty string and micros is then ignored. The micros travel separately
// because QDateTime resolves only to milliseconds.
QString localIso(const std::optional<QDateTime>& time, int micros) {
    return time ? formatLocalIsoDateTime(*time, micros) : QString();
}

// The result has its seven keys even when nothing differs, so the map is non-empty whenever a
// comparison took place. changesAvailable() relies on that: with counts 0, 0 and 0 it still
// returns true, and only a missing comparison leaves m_changes empty.
QVariantMap changesToVariant(const ScanChanges& changes) {
    QVariantList added;
    for (const AgentFileHash& file : changes.added) {
        added.append(QVariantMap{{"path", file.path}, {"sha256", file.sha256}});
    }
    QVariantList removed;
    for (const AgentFileHash& file : changes.removed) {
        removed.append(QVariantMap{{"path", file.path}, {"sha256", file.sha256}});
    }
    QVariantList changed;
    for (const ChangedFileHash& file : changes.changed) {
        changed.append(QVariantMap{
            {"path", file.path}, {"previousSha256", file.previousSha256}, {"sha256", file.sha256}});
    }
    // The counts come from their own fields and not from the list lengths, since update() asks for
    // lists limited to changesListLimit entries.
    return {{"addedCount", qint64(changes.addedCount)},
            {"removedCount", qint64(changes.removedCount)},
            {"changedCount", qint64(changes.changedCount)},
            {"truncated", changes.truncated},
            {"added", added},
            {"removed", removed},
            {"changed", changed}};
}

} // namespace

ScanDetailViewModel::ScanDetailViewModel(QObject* parent)
    : ViewModel(parent) {}

void ScanDetailViewModel::attach(ProviderContainer&) {
    // The whole state is kept, because setScanId() may run later and must search the history
    // without waiting for another state change. Id and state can therefore arrive in either order.
    watch(agentDashboardProvider, [this](const AgentDashboardState& state) {
        m_state = state;
        update();
    });
}

void ScanDetailViewModel::setScanId(const QString& id) {
    // m_id starts empty, so setting "" on a new object returns here without a signal.
    if (id == m_id) {
        return;
    }
    m_id = id;
    update();
}

void ScanDetailViewModel::update() {
    // Both results are cleared before the search, so an unknown id leaves found() false instead of
    // showing the previous scan.
    m_scan.reset();
    m_changes.clear();
    const QList<AgentScanResult>& history = m_state.scanHistory;
    const auto it = std::find_if(history.begin(), history.end(),
                                 [this](const AgentScanResult& s) { return s.scanId == m_id; });
    if (it != history.end()) {
        m_scan = *it;
        const QMap<QString, QStringList> roots = m_state.scanRoots;
        // The lookup owns its copy of the map, which is cheap because QMap shares its data
        // implicitly. A scan id missing from the map gives nullopt, which stays distinct from a
        // scan recorded with an empty list of roots.
        const ScanRootsLookup rootsOf =
            [roots](const AgentScanResult& scan) -> std::optional<QStringList> {
            const auto found = roots.constFind(scan.scanId);
            return found == roots.constEnd() ? std::nullopt : std::optional<QStringList>(*found);
        };
        if (const auto changes =
                changesSincePreviousScan(history, m_id, rootsOf, changesListLimit)) {
            m_changes = changesToVariant(*changes);
        }
    }
    emit changed();
}

QString ScanDetailViewModel::shortId() const {
    // The ostrel:: prefix is required: a plain shortId would find this member first. The text is
    // built from m_id, so it exists even when no scan was found.
    return ostrel::shortId(m_id);
}

QString ScanDetailViewModel::status() const {
    return m_scan ? toWireString(m_scan->status) : QString();
}

QString ScanDetailViewModel::startedAt() const {
    return m_scan ? localIso(m_scan->startedAt, m_scan->startedAtMicros) : QString();
}

QString ScanDetailViewModel::completedAt() const {
    return m_scan ? localIso(m_scan->completedAt, m_scan->completedAtMicros) : QString();
}

QString ScanDetailViewModel::duration() const {
    return m_scan ? formatDuration(m_scan->duration) : QString();
}

QString ScanDetailViewModel::scannedFiles() const {
    // A scan that read no files gives "0", while no scan at all gives "", so the two cases stay
    // apart.
    return m_scan ? QString::number(m_scan->scannedFiles) : QString();
}

QString ScanDetailViewModel::skippedFiles() const {
    return m_scan ? QString::number(m_scan->skippedFiles) : QString();
}

QString ScanDetailViewModel::dataRead() const {
    return m_scan ? formatBytes(m_scan->totalBytes) : QString();
}

QVariantList ScanDetailViewModel::findings() const {
    QVariantList list;
    if (!m_scan) {
        return list;
    }
    for (const ClamavFinding& finding : m_scan->clamavFindings) {
        // The kind prefix keeps keys distinct across the two engines: the name X on /a becomes
        // "clamav:X:/a" here and "yara:X:/a" below.
        list.append(QVariantMap{{"key", "clamav:" + finding.signature + ':' + finding.path},
                                {"kind", "clamav"},
                                {"title", finding.signature},
                                {"path", finding.path}});
    }
    for (const YaraMatch& match : m_scan->yaraMatches) {
        list.append(QVariantMap{{"key", "yara:" + match.rule + ':' + match.path},
                                {"kind", "yara"},
                                {"title", match.rule},
                                {"path", match.path}});
    }
    return list;
}

QVariantList ScanDetailViewModel::errors() const {
    QVariantList list;
    if (!m_scan) {
        // A scan without errors also gives an empty list; found() tells the two cases apart.
        return list;
    }
    for (const AgentScanError& error : m_scan->errors) {
        list.append(QVariantMap{{"path", error.path}, {"message", error.message}});
    }
    return list;
}

QVariantList ScanDetailViewModel::hashes() const {
    QVariantList list;
    if (!m_scan) {
        return list;
    }
    for (const AgentFileHash& file : m_scan->fileHashes) {
        // A missing md5 becomes a null variant, whereas missing times become "" through
        // localIso(), so a reader has to test them differently.
        list.append(QVariantMap{{"path", file.path},
                                {"size", formatBytes(file.sizeBytes)},
                                {"sha256", file.sha256},
                                {"md5", file.md5 ? QVariant(*file.md5) : QVariant()},
                                {"modifiedAt", localIso(file.modifiedAt, file.modifiedAtMicros)},
                                {"createdAt", localIso(file.createdAt, file.createdAtMicros)}});
    }
    return list;
}
