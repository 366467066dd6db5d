/*
 * Translates between the history list's typed sort and filters and the texts and instants an
 * AnalysisStateQuery carries. Two name tables serve both reading and writing, so the directions
 * cannot drift apart. The with functions take the query as const and return a new one.
 */
#include "ostrel_core/dashboard/scan_query.h"

namespace ostrel {

ScanFilters ScanFilters::copyWith(std::optional<QDate> newFrom, std::optional<QDate> newTo) const {
    ScanFilters copy = *this;
    if (newFrom) {
        copy.from = newFrom;
    }
    if (newTo) {
        copy.to = newTo;
    }
    return copy;
}

// Idle and cancelled are left out because statusNames has no text for them: withScanFilters would
// turn either into no status filter.
QList<std::optional<ScanStatus>> scanStatusFilterOptions() {
    return {std::nullopt, ScanStatus::scanning, ScanStatus::validating, ScanStatus::completed,
            ScanStatus::error};
}

std::optional<QDate> pickedDateBound(const std::optional<QDate>& current, const QDate& picked) {
    if (current && *current == picked) {
        return std::nullopt;
    }
    return picked;
}

namespace {

struct SortFieldName {
    ScanResultSortField field;
    QLatin1String name;
};

// Every sort field needs a row here; without one, scanResultSortEntries would write an entry with
// no field name, such as ":asc".
constexpr SortFieldName sortFieldNames[] = {
    {ScanResultSortField::type, QLatin1String("type")},
    {ScanResultSortField::status, QLatin1String("status")},
    {ScanResultSortField::endDate, QLatin1String("endDate")},
};

struct StatusName {
    ScanStatus status;
    QLatin1String name;
};

// The texts differ from the enumerator names: scanning is "process" and completed is "finalized".
// Lookups in both directions stop at the first match, so statuses and names must stay unique.
constexpr StatusName statusNames[] = {
    {ScanStatus::scanning, QLatin1String("process")},
    {ScanStatus::validating, QLatin1String("validating")},
    {ScanStatus::completed, QLatin1String("finalized")},
    {ScanStatus::error, QLatin1String("error")},
};

} // namespace

std::optional<ScanResultSort> scanResultSortFromQuery(const AnalysisStateQuery& query) {
    if (query.sort().isEmpty()) {
        return std::nullopt;
    }
    // "endDate:desc" gives two parts and is accepted; "endDate" gives one and "type:asc:x" three,
    // and both mean no sort. The names are compared case-sensitively.
    const QStringList parts = query.sort().first().split(QLatin1Char(':'));
    if (parts.size() != 2) {
        return std::nullopt;
    }
    std::optional<ScanResultSortField> field;
    for (const auto& entry : sortFieldNames) {
        if (parts[0] == entry.name) {
            field = entry.field;
        }
    }
    if (!field) {
        return std::nullopt;
    }
    if (parts[1] == QLatin1String("asc")) {
        return ScanResultSort{*field, true};
    }
    if (parts[1] == QLatin1String("desc")) {
        return ScanResultSort{*field, false};
    }
    return std::nullopt;
}

QStringList scanResultSortEntries(const std::optional<ScanResultSort>& sort) {
    if (!sort) {
        return {};
    }
    QString field;
    for (const auto& entry : sortFieldNames) {
        if (entry.field == sort->field) {
            field = entry.name;
        }
    }
    return {field + (sort->ascending ? QStringLiteral(":asc") : QStringLiteral(":desc"))};
}

// A cleared sort is passed as an empty list.
AnalysisStateQuery withScanResultSort(const AnalysisStateQuery& query,
                                      const std::optional<ScanResultSort>& sort) {
    return query.copyWith(1, std::nullopt, scanResultSortEntries(sort));
}

std::optional<QString> analysisStatusName(ScanStatus status) {
    for (const auto& entry : statusNames) {
        if (entry.status == status) {
            return QString(entry.name);
        }
    }
    return std::nullopt;
}

std::optional<ScanStatus> scanStatusFromFilterName(const QString& name) {
    for (const auto& entry : statusNames) {
        if (name == entry.name) {
            return entry.status;
        }
    }
    return std::nullopt;
}

// The same instant can fall on different days: 1 March 23:30 UTC is 2 March in a zone two hours
// ahead. An absent or invalid bound, or an unknown status text, leaves that filter unset.
ScanFilters scanFiltersFromQuery(const AnalysisStateQuery& query, const QTimeZone& zone) {
    ScanFilters filters;
    if (query.from() && query.from()->isValid()) {
        filters.from = query.from()->toTimeZone(zone).date();
    }
    if (query.to() && query.to()->isValid()) {
        filters.to = query.to()->toTimeZone(zone).date();
    }
    if (query.status()) {
        filters.status = scanStatusFromFilterName(*query.status());
    }
    return filters;
}

AnalysisStateQuery withScanFilters(const AnalysisStateQuery& query, const ScanFilters& filters,
                                   const QTimeZone& zone) {
    // startOfDay gives the first moment that exists on the day, which matters in zones where a
    // clock change skips midnight. Reading the query back needs the same zone: midnight of 2 March
    // two hours ahead of UTC is still 1 March in UTC.
    const auto midnight = [&zone](const std::optional<QDate>& day) -> std::optional<QDateTime> {
        if (!day || !day->isValid()) {
            return std::nullopt;
        }
        return day->startOfDay(zone);
    };
    const std::optional<QString> status =
        filters.status ? analysisStatusName(*filters.status) : std::nullopt;
    return query.withFilters(midnight(filters.from), midnight(filters.to), status);
}

AnalysisStateQuery withPage(const AnalysisStateQuery& query, int page) {
    return query.copyWith(page);
}

// Page numbers lose their meaning when the size changes: page 3 starts at row 21 with 10 rows a
// page, but at row 101 with 50.
AnalysisStateQuery withPageSize(const AnalysisStateQuery& query, int pageSize) {
    return query.copyWith(1, pageSize);
}

} // namespace ostrel
