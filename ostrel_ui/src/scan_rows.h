#pragma once

// The analysis history as QML passes it around: rows, filters and sorts as plain variant maps,
// converted to and from the records the list rules work on.
//
//   row     {id, status, type, periodicity (wire names), startedAt (date), completedAt (date|null)}
//   filters {from (date|null), to (date|null), status (wire name, "" for none)}
//   sort    {field: "type"|"status"|"endDate", ascending} or null
//   table   {column, ascending} or null
//
// Dates cross as local midnights (a JS Date) so a calendar day never shifts with the zone. The
// readers accept what QML passes to a QVariant parameter (a QJSValue) as well as plain maps.

#include "ostrel_core/agent/agent_contracts.h"
#include "ostrel_core/dashboard/scan_query.h"
#include "ostrel_core/dashboard/scan_result_list.h"

#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace ostrel::ui {

// What QML passed as a QVariant, as plain Qt values (a QJSValue becomes maps and lists).
QVariant plainVariant(const QVariant& value);

QVariantMap scanRowToVariant(const AgentAnalysisResult& row);
AgentAnalysisResult scanRowFromVariant(const QVariantMap& map);
QVariantList scanRowsToVariant(const QList<AgentAnalysisResult>& rows);
QList<AgentAnalysisResult> scanRowsFromVariant(const QVariantList& list);
// A list QML passed as a QVariant (a QJSValue array or a QVariantList).
QVariantList plainList(const QVariant& value);

QVariantMap scanFiltersToVariant(const ScanFilters& filters);
// Anything that is not a map reads as no filter.
ScanFilters scanFiltersFromVariant(const QVariant& value);

QVariant scanResultSortToVariant(const std::optional<ScanResultSort>& sort);
std::optional<ScanResultSort> scanResultSortFromVariant(const QVariant& value);

QVariant tableSortToVariant(const std::optional<AppDataTableSort>& sort);
std::optional<AppDataTableSort> tableSortFromVariant(const QVariant& value);

// The cell texts of the table and the compact cards; `labels` holds the translated words
// (manual, automatic, noFrequency, daily, weekly, biweekly, monthly).
ScanResultLabels scanResultLabelsFromVariant(const QVariantMap& labels);
QVariantMap scanResultCellsToVariant(const AgentAnalysisResult& row,
                                     const ScanResultLabels& labels);

} // namespace ostrel::ui
