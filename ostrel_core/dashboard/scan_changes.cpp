/*
 * Compares the file lists of two scans and finds which earlier scan to compare with.
 * changesSincePreviousScan ties it together: previousScanWithSameRoots walks the newest-first
 * history using the caller's roots lookup, and compareScans then merges both file lists by path.
 * The merge depends on byPath giving sorted lists without repeated paths.
 */
#include "ostrel_core/dashboard/scan_changes.h"

#include <QDir>
#include <QHash>

#include <algorithm>

namespace ostrel {

namespace {

// First entry per path, in path order.
QList<const AgentFileHash*> byPath(const QList<AgentFileHash>& hashes) {
    // Holds pointers into the caller's list instead of copies, so that list must stay alive and
    // unchanged while the result is used.
    QHash<QString, const AgentFileHash*> first;
    first.reserve(hashes.size());
    for (const auto& hash : hashes) {
        if (!first.contains(hash.path)) {
            first.insert(hash.path, &hash);
        }
    }
    // QHash iterates in no useful order, so the entries are sorted with the same < that the merge
    // uses.
    QList<const AgentFileHash*> sorted(first.cbegin(), first.cend());
    std::sort(sorted.begin(), sorted.end(),
              [](const AgentFileHash* a, const AgentFileHash* b) { return a->path < b->path; });
    return sorted;
}

bool contentChanged(const QString& before, const QString& after) {
    const QString a = before.trimmed();
    const QString b = after.trimmed();
    return !a.isEmpty() && !b.isEmpty() && a.compare(b, Qt::CaseInsensitive) != 0;
}

// Sets truncated only when an entry is really dropped: a list of exactly limit entries is not
// truncated, and limit 0 drops even the first.
template <typename T>
void appendCapped(QList<T>& list, const T& entry, qsizetype limit, bool& truncated) {
    if (limit >= 0 && list.size() >= limit) {
        truncated = true;
        return;
    }
    list.append(entry);
}

} // namespace

ScanChanges compareScans(const AgentScanResult& earlier, const AgentScanResult& newer,
                         qsizetype listLimit) {
    const QList<const AgentFileHash*> before = byPath(earlier.fileHashes);
    const QList<const AgentFileHash*> after = byPath(newer.fileHashes);
    ScanChanges changes;
    // One merge pass over both path-sorted lists.
    qsizetype i = 0;
    qsizetype j = 0;
    // For paths a, b, d before and b, c, d after: a is removed, b is compared, c is added, d is
    // compared.
    while (i < before.size() || j < after.size()) {
        // The end tests come before the path comparisons so that neither list is read past its
        // end.
        if (j == after.size() || (i < before.size() && before[i]->path < after[j]->path)) {
            // Counted before the cap applies, so the count stays complete when the list is cut.
            ++changes.removedCount;
            appendCapped(changes.removed, *before[i], listLimit, changes.truncated);
            ++i;
        } else if (i == before.size() || after[j]->path < before[i]->path) {
            ++changes.addedCount;
            appendCapped(changes.added, *after[j], listLimit, changes.truncated);
            ++j;
        } else {
            if (contentChanged(before[i]->sha256, after[j]->sha256)) {
                ++changes.changedCount;
                // The hashes are stored as recorded; trimming and ignoring case serve the
                // comparison only.
                appendCapped(changes.changed,
                             ChangedFileHash{after[j]->path, before[i]->sha256, after[j]->sha256},
                             listLimit, changes.truncated);
            }
            // Both sides advance even for equal content; otherwise the loop would stay on this
            // path.
            ++i;
            ++j;
        }
    }
    return changes;
}

QStringList normalizedScanRoots(const QStringList& roots) {
    QStringList cleaned;
    for (const QString& root : roots) {
        const QString trimmed = root.trimmed();
        if (!trimmed.isEmpty()) {
            // Cleaning makes spellings such as "/data//x/" and "/data/x" equal, so it must precede
            // the removal of duplicates.
            cleaned.append(QDir::cleanPath(trimmed));
        }
    }
    // Sorting lets sameScanRoots compare the lists directly, whatever order the roots came in.
    cleaned.sort();
    cleaned.removeDuplicates();
    return cleaned;
}

bool sameScanRoots(const QStringList& a, const QStringList& b) {
    return normalizedScanRoots(a) == normalizedScanRoots(b);
}

std::optional<qsizetype> previousScanWithSameRoots(const QList<AgentScanResult>& history,
                                                   const QString& scanId,
                                                   const ScanRootsLookup& rootsOf) {
    qsizetype shown = -1;
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (history[i].scanId == scanId) {
            shown = i;
            break;
        }
    }
    // An empty rootsOf is caught here because calling an empty std::function throws.
    if (shown < 0 || history[shown].status != ScanStatus::completed || !rootsOf) {
        return std::nullopt;
    }
    const std::optional<QStringList> roots = rootsOf(history[shown]);
    // No value means the roots are unknown and match nothing; a recorded empty list is a value and
    // matches another empty list.
    if (!roots) {
        return std::nullopt;
    }
    // Higher indexes are older, so the first match is the latest earlier scan.
    for (qsizetype i = shown + 1; i < history.size(); ++i) {
        const AgentScanResult& earlier = history[i];
        if (earlier.status != ScanStatus::completed) {
            continue;
        }
        const std::optional<QStringList> earlierRoots = rootsOf(earlier);
        if (earlierRoots && sameScanRoots(*roots, *earlierRoots)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<ScanChanges> changesSincePreviousScan(const QList<AgentScanResult>& history,
                                                    const QString& scanId,
                                                    const ScanRootsLookup& rootsOf,
                                                    qsizetype listLimit) {
    const auto previous = previousScanWithSameRoots(history, scanId, rootsOf);
    if (!previous) {
        return std::nullopt;
    }
    qsizetype shown = 0;
    // Needs no bounds check: previous has a value only if scanId was found, and this loop stops at
    // the same first match.
    while (history[shown].scanId != scanId) {
        ++shown;
    }
    return compareScans(history[*previous], history[shown], listLimit);
}

} // namespace ostrel
