/*
 * Works out what the history list draws from its rows, sort, filters and refresh flag.
 * scanResultListView ties the parts together: it filters and then sorts the rows itself, or takes
 * them as given where the owner does that work, and picks the header and body from the outcome.
 * toTableSort and toScanResultSortChange convert between table columns and the service's sort
 * fields. AdvancedFilterDraft is the only part that keeps state between calls.
 */
#include "ostrel_core/dashboard/scan_result_list.h"

#include <algorithm>
#include <functional>

namespace ostrel {

bool isScanResultColumnSortable(int column, bool sortControlled) {
    switch (column) {
    case int(ScanResultColumn::type):
    case int(ScanResultColumn::status):
    case int(ScanResultColumn::date):
        return true;
    case int(ScanResultColumn::frequency):
        return !sortControlled;
    default:
        return false;
    }
}

// Does not check that the column can sort; isScanResultColumnSortable answers that. Clicks on
// column 3 give ascending, descending, none and ascending again, while a click on column 0 in
// between starts it ascending.
std::optional<AppDataTableSort> nextTableSort(const std::optional<AppDataTableSort>& current,
                                              int clickedColumn) {
    if (!current || current->column != clickedColumn) {
        return AppDataTableSort{clickedColumn, true};
    }
    if (current->ascending) {
        return AppDataTableSort{clickedColumn, false};
    }
    return std::nullopt;
}

std::optional<AppDataTableSort> toTableSort(const std::optional<ScanResultSort>& sort) {
    if (!sort) {
        return std::nullopt;
    }
    ScanResultColumn column = ScanResultColumn::date;
    switch (sort->field) {
    case ScanResultSortField::type:
        column = ScanResultColumn::type;
        break;
    case ScanResultSortField::status:
        column = ScanResultColumn::status;
        break;
    case ScanResultSortField::endDate:
        column = ScanResultColumn::date;
        break;
    }
    return AppDataTableSort{int(column), sort->ascending};
}

// The flag separates two cases that both carry no sort: a cleared sort is reported, the frequency
// column is not. Without it, sorting by frequency would look like clearing the sort.
ScanResultSortChange toScanResultSortChange(const std::optional<AppDataTableSort>& sort) {
    if (!sort) {
        return {true, std::nullopt};
    }
    switch (sort->column) {
    case int(ScanResultColumn::type):
        return {true, ScanResultSort{ScanResultSortField::type, sort->ascending}};
    case int(ScanResultColumn::status):
        return {true, ScanResultSort{ScanResultSortField::status, sort->ascending}};
    case int(ScanResultColumn::date):
        return {true, ScanResultSort{ScanResultSortField::endDate, sort->ascending}};
    default:
        return {false, std::nullopt};
    }
}

namespace {

QString typeLabel(const AgentAnalysisResult& row, const ScanResultLabels& labels) {
    return row.analysisType == AnalysisType::automatic ? labels.automatic : labels.manual;
}

// A manual row's periodicity is ignored, whatever it holds. An automatic row with periodicity none
// gets the same label as a manual one.
QString frequencyLabel(const AgentAnalysisResult& row, const ScanResultLabels& labels) {
    if (row.analysisType != AnalysisType::automatic) {
        return labels.noFrequency;
    }
    switch (row.periodicity) {
    case AnalysisPeriodicity::daily:
        return labels.daily;
    case AnalysisPeriodicity::weekly:
        return labels.weekly;
    case AnalysisPeriodicity::biweekly:
        return labels.biweekly;
    case AnalysisPeriodicity::monthly:
        return labels.monthly;
    case AnalysisPeriodicity::none:
        break;
    }
    return labels.noFrequency;
}

} // namespace

// The end date has no fallback here, though sortScanResults uses the start time when it is absent:
// an unfinished row shows no date yet still sorts among the dated ones.
ScanResultCells scanResultCells(const AgentAnalysisResult& row, const ScanResultLabels& labels) {
    return {typeLabel(row, labels), frequencyLabel(row, labels), row.status, row.completedAt};
}

QList<AgentAnalysisResult> filterScanResults(const QList<AgentAnalysisResult>& rows,
                                             const ScanFilters& filters, const QTimeZone& zone) {
    if (!filters.isSet()) {
        return rows;
    }
    std::optional<QDateTime> lower;
    std::optional<QDateTime> upper;
    // An invalid date sets no bound, just like an absent one.
    if (filters.from && filters.from->isValid()) {
        lower = filters.from->startOfDay(zone);
    }
    if (filters.to && filters.to->isValid()) {
        // The upper bound is exclusive: for 4 May it is the start of 5 May, so a row started at
        // 23:59:59.999 on the 4th stays. The day is added to the date and not as 24 hours, because
        // a day with a clock change can last 23 or 25.
        upper = filters.to->addDays(1).startOfDay(zone);
    }
    QList<AgentAnalysisResult> kept;
    for (const auto& row : rows) {
        if (lower && row.startedAt < *lower) {
            continue;
        }
        if (upper && !(row.startedAt < *upper)) {
            continue;
        }
        if (filters.status && row.status != *filters.status) {
            continue;
        }
        kept.append(row);
    }
    return kept;
}

QList<AgentAnalysisResult> sortScanResults(QList<AgentAnalysisResult> rows,
                                           const AppDataTableSort& sort,
                                           const ScanResultLabels& labels) {
    // Negative, zero or positive as a comes before, with or after b in ascending order.
    std::function<int(const AgentAnalysisResult&, const AgentAnalysisResult&)> compare;
    switch (sort.column) {
    case int(ScanResultColumn::type):
        compare = [&labels](const auto& a, const auto& b) {
            return typeLabel(a, labels).compare(typeLabel(b, labels));
        };
        break;
    case int(ScanResultColumn::frequency):
        compare = [&labels](const auto& a, const auto& b) {
            // Orders by the label text in the shown language, not by interval length: with labels
            // "Monthly" and "Weekly", monthly comes first.
            return frequencyLabel(a, labels).compare(frequencyLabel(b, labels));
        };
        break;
    case int(ScanResultColumn::status):
        compare = [](const auto& a, const auto& b) {
            return toWireString(a.status).compare(toWireString(b.status));
        };
        break;
    case int(ScanResultColumn::date):
        compare = [](const auto& a, const auto& b) {
            // value_or returns a temporary, which the const reference keeps alive until the lambda
            // ends.
            const QDateTime& left = a.completedAt.value_or(a.startedAt);
            const QDateTime& right = b.completedAt.value_or(b.startedAt);
            return left < right ? -1 : (right < left ? 1 : 0);
        };
        break;
    default:
        // Must return before the sort: compare is still empty here, and calling an empty
        // std::function throws.
        return rows;
    }
    const bool ascending = sort.ascending;
    // Descending flips the test instead of reversing the sorted list, so rows with equal keys keep
    // their incoming order both ways. Both tests are strict because stable_sort needs equal rows
    // to compare false.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return ascending ? compare(a, b) < 0 : compare(a, b) > 0;
    });
    return rows;
}

ScanResultListView scanResultListView(const ScanResultListInput& input,
                                      const ScanResultLabels& labels, const QTimeZone& zone) {
    ScanResultListView view;
    // Filters and sort are controlled independently, so the owner may filter while the rows are
    // still sorted here.
    view.filters =
        input.filtersControlled ? input.filters.value_or(ScanFilters{}) : input.localFilters;
    view.rows =
        input.filtersControlled ? input.rows : filterScanResults(input.rows, view.filters, zone);
    if (input.sortControlled) {
        view.tableSort = toTableSort(input.sort);
    } else {
        view.tableSort = input.localSort;
        if (input.localSort) {
            // Runs after the filtering, so only the rows that remain are sorted.
            view.rows = sortScanResults(std::move(view.rows), *input.localSort, labels);
        }
    }
    // Looks at the rows as given, so a local filter that hides them all leaves the header up.
    // Under controlled filters the given rows may be empty because of the filter itself, so a set
    // filter also keeps the header.
    view.showHeader = !input.rows.isEmpty() || input.refreshing ||
                      (input.filtersControlled && view.filters.isSet());
    // The order of these tests matters: rows already present stay visible during a refresh, and
    // loading shows only when there are none.
    if (!view.rows.isEmpty()) {
        view.body = ScanListBody::rows;
    } else if (input.refreshing) {
        view.body = ScanListBody::loading;
    } else if (!view.filters.isSet()) {
        // Local filters can tell the two empty cases apart: 5 rows given and none kept is
        // filteredEmpty, while none given means nothing is recorded even with a filter set.
        // Controlled filters cannot, so a set filter there gives filteredEmpty.
        view.body = ScanListBody::emptyNotice;
    } else if (!input.filtersControlled && input.rows.isEmpty()) {
        view.body = ScanListBody::emptyNotice;
    } else {
        view.body = ScanListBody::filteredEmpty;
    }
    return view;
}

AdvancedFilterDraft::AdvancedFilterDraft(ScanFilters applied)
    : m_draft(std::move(applied)) {}

// Like the other setters, marks the draft edited even when the value is unchanged; setting the old
// value back does not undo that.
void AdvancedFilterDraft::setFrom(std::optional<QDate> from) {
    m_draft.from = std::move(from);
    m_dirty = true;
}

void AdvancedFilterDraft::setTo(std::optional<QDate> to) {
    m_draft.to = std::move(to);
    m_dirty = true;
}

void AdvancedFilterDraft::setStatus(std::optional<ScanStatus> status) {
    m_draft.status = status;
    m_dirty = true;
}

// Nullopt means nothing was edited. An edited draft with all filters empty is still returned, so
// that clearing them can be applied.
std::optional<ScanFilters> AdvancedFilterDraft::accepted() const {
    if (!m_dirty) {
        return std::nullopt;
    }
    return m_draft;
}

} // namespace ostrel
