#pragma once

// What the analysis history list shows: the sort cycle of its table, its own filtering and
// sorting when no owner does it (the tour's mock rows), and which body and header it draws.

#include "ostrel_core/agent/agent_contracts.h"
#include "ostrel_core/dashboard/scan_query.h"

#include <QList>
#include <QTimeZone>

#include <optional>

namespace ostrel {

// Table sort by column index.
struct AppDataTableSort {
    int column = 0;
    bool ascending = true;

    bool operator==(const AppDataTableSort&) const = default;
};

// Column indexes of the history table.
enum class ScanResultColumn { type = 0, frequency = 1, status = 2, date = 3 };
inline constexpr int scanResultColumnCount = 4;

// Frequency sorts only locally: the service has no such sort key.
bool isScanResultColumnSortable(int column, bool sortControlled);

// A click on a sortable header: a new column sorts ascending, then descending, then not at all.
std::optional<AppDataTableSort> nextTableSort(const std::optional<AppDataTableSort>& current,
                                              int clickedColumn);

std::optional<AppDataTableSort> toTableSort(const std::optional<ScanResultSort>& sort);

// What a table sort change reports to the owner: `report` is false for a column the service
// cannot sort by (nothing is reported then); otherwise `sort` (none when the sort was cleared).
struct ScanResultSortChange {
    bool report = false;
    std::optional<ScanResultSort> sort;

    bool operator==(const ScanResultSortChange&) const = default;
};
ScanResultSortChange toScanResultSortChange(const std::optional<AppDataTableSort>& sort);

// The cell texts that are words, in the shown language; the view fills them from its catalogue.
struct ScanResultLabels {
    QString manual;
    QString automatic;
    QString noFrequency; // also every manual row's frequency
    QString daily;
    QString weekly;
    QString biweekly;
    QString monthly;
};

// One row's cells, for the table and the compact card alike.
struct ScanResultCells {
    QString type;
    QString frequency;
    ScanStatus status = ScanStatus::idle;
    std::optional<QDateTime> endDate; // shown with the date-time format, or "--" when absent
};
ScanResultCells scanResultCells(const AgentAnalysisResult& row, const ScanResultLabels& labels);

// Rows started from local midnight of `from` up to, not including, local midnight after `to`,
// with the filter's status; all rows when no filter is set.
QList<AgentAnalysisResult> filterScanResults(const QList<AgentAnalysisResult>& rows,
                                             const ScanFilters& filters,
                                             const QTimeZone& zone = QTimeZone::systemTimeZone());

// The rows sorted by a column's key: type and frequency labels, the status name, the completion
// time (else the start time). A column that does not sort leaves the order as it is.
QList<AgentAnalysisResult> sortScanResults(QList<AgentAnalysisResult> rows,
                                           const AppDataTableSort& sort,
                                           const ScanResultLabels& labels);

enum class ScanListBody {
    rows,
    loading,       // refreshing with nothing to show yet
    emptyNotice,   // nothing recorded: the first-analysis notice
    filteredEmpty, // "No analysis matches the selected filters."
};

struct ScanResultListInput {
    QList<AgentAnalysisResult> rows; // as given
    // Controlled sort: the owner sorts and `sort` is drawn; else `localSort` sorts here.
    bool sortControlled = false;
    std::optional<ScanResultSort> sort;
    std::optional<AppDataTableSort> localSort;
    // Controlled filters: the owner filters and `filters` is drawn; else `localFilters` filter
    // here.
    bool filtersControlled = false;
    std::optional<ScanFilters> filters;
    ScanFilters localFilters;
    bool refreshing = false;
};

struct ScanResultListView {
    QList<AgentAnalysisResult> rows; // to show, in order
    ScanFilters filters;             // what the filters bar shows
    std::optional<AppDataTableSort> tableSort;
    bool showHeader = false;
    ScanListBody body = ScanListBody::rows;
};

ScanResultListView scanResultListView(const ScanResultListInput& input,
                                      const ScanResultLabels& labels,
                                      const QTimeZone& zone = QTimeZone::systemTimeZone());

// The advanced filter panel's working copy: Accept applies it only once edited.
class AdvancedFilterDraft {
public:
    explicit AdvancedFilterDraft(ScanFilters applied = {});

    const ScanFilters& draft() const { return m_draft; }
    bool isDirty() const { return m_dirty; }

    void setFrom(std::optional<QDate> from);
    void setTo(std::optional<QDate> to);
    void setStatus(std::optional<ScanStatus> status);

    // What Accept applies: the draft when edited, else nothing.
    std::optional<ScanFilters> accepted() const;
    // What Reset applies.
    static ScanFilters reset() { return {}; }

private:
    ScanFilters m_draft;
    bool m_dirty = false;
};

} // namespace ostrel
