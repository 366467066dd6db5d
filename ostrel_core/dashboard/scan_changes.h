#pragma once

// What changed on disk between two scans of the same roots: files added, removed, and whose
// SHA-256 differs.

#include "ostrel_core/agent/agent_contracts.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace ostrel {

struct ChangedFileHash {
    QString path;
    QString previousSha256;
    QString sha256;

    bool operator==(const ChangedFileHash&) const = default;
};

struct ScanChanges {
    // Sorted by path; each list holds at most the limit given, the counts are always complete.
    QList<AgentFileHash> added;   // as the newer scan saw them
    QList<AgentFileHash> removed; // as the earlier scan saw them
    QList<ChangedFileHash> changed;
    qsizetype addedCount = 0;
    qsizetype removedCount = 0;
    qsizetype changedCount = 0;
    bool truncated = false; // some list was cut at the limit

    bool isEmpty() const { return addedCount == 0 && removedCount == 0 && changedCount == 0; }
    bool operator==(const ScanChanges&) const = default;
};

// Files keyed by exact path (a path listed twice counts once, as first listed). A file counts as
// changed only when both scans have its SHA-256 (compared without regard to case): a missing
// hash says nothing about the content. A negative limit keeps every entry.
ScanChanges compareScans(const AgentScanResult& earlier, const AgentScanResult& newer,
                         qsizetype listLimit = -1);

// Roots as a set: trimmed, cleaned, without empties or duplicates, sorted. An empty list is the
// agent's default scope, which is not the same as "/".
QStringList normalizedScanRoots(const QStringList& roots);
bool sameScanRoots(const QStringList& a, const QStringList& b);

// The roots a scan covered, when they were recorded.
using ScanRootsLookup = std::function<std::optional<QStringList>(const AgentScanResult&)>;

// In a newest-first scan history, the index of the latest scan older than `scanId` that covered
// the same roots. Both scans must have completed (a stopped scan lists only part of its files)
// and have recorded roots; none otherwise.
std::optional<qsizetype> previousScanWithSameRoots(const QList<AgentScanResult>& history,
                                                   const QString& scanId,
                                                   const ScanRootsLookup& rootsOf);

// The changes since that previous scan; none when there is no such scan.
std::optional<ScanChanges> changesSincePreviousScan(const QList<AgentScanResult>& history,
                                                    const QString& scanId,
                                                    const ScanRootsLookup& rootsOf,
                                                    qsizetype listLimit = -1);

} // namespace ostrel
