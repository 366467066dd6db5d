#pragma once

// The history list's sort and filters, and how they map to and from the service query.

#include "ostrel_core/agent/agent_enums.h"
#include "ostrel_core/agent/analysis_state.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace ostrel {

enum class ScanResultSortField { type, status, endDate };

struct ScanResultSort {
    ScanResultSortField field = ScanResultSortField::endDate;
    bool ascending = true;

    bool operator==(const ScanResultSort&) const = default;
};

// Calendar days, not instants: the bounds widen to whole days of the shown zone where used.
struct ScanFilters {
    std::optional<QDate> from;
    std::optional<QDate> to;
    std::optional<ScanStatus> status;

    bool isSet() const { return from || to || status; }
    // Replaces only the dates given; clearing one takes a fresh value.
    ScanFilters copyWith(std::optional<QDate> newFrom, std::optional<QDate> newTo) const;

    bool operator==(const ScanFilters&) const = default;
};

// The choices of the status filter, in the order offered; nullopt is "Select a status".
QList<std::optional<ScanStatus>> scanStatusFilterOptions();

// A date field's pick: the day already chosen clears that bound.
std::optional<QDate> pickedDateBound(const std::optional<QDate>& current, const QDate& picked);

// --- query mapping -------------------------------------------------------------------------------

// The first sort entry "<field>:<dir>"; anything unrecognised gives no sort.
std::optional<ScanResultSort> scanResultSortFromQuery(const AnalysisStateQuery& query);
// [] or ["type|status|endDate:asc|desc"].
QStringList scanResultSortEntries(const std::optional<ScanResultSort>& sort);
// The sort applied: back to page 1, filters and page size kept.
AnalysisStateQuery withScanResultSort(const AnalysisStateQuery& query,
                                      const std::optional<ScanResultSort>& sort);

// The service's status text for a filter; idle and cancelled have none.
std::optional<QString> analysisStatusName(ScanStatus status);
// "process", "validating", "finalized", "error"; anything else gives none.
std::optional<ScanStatus> scanStatusFromFilterName(const QString& name);

// Dates as calendar days of `zone`.
ScanFilters scanFiltersFromQuery(const AnalysisStateQuery& query,
                                 const QTimeZone& zone = QTimeZone::systemTimeZone());
// Back to page 1, page size and sort kept; a day becomes its midnight in `zone`.
AnalysisStateQuery withScanFilters(const AnalysisStateQuery& query, const ScanFilters& filters,
                                   const QTimeZone& zone = QTimeZone::systemTimeZone());

AnalysisStateQuery withPage(const AnalysisStateQuery& query, int page);
AnalysisStateQuery withPageSize(const AnalysisStateQuery& query, int pageSize);

} // namespace ostrel
