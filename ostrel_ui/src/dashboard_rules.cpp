/*
 * Adapts the list, table and pager rules to QML: a method turns its arguments into typed values,
 * calls the rule and turns the answer back into variants or names. Nothing is remembered between
 * calls, so the caller passes the current sort, filters and page in again each time. The map
 * nextTableSort answers has the shape that sortChange and the `localSort` entry of listView read,
 * which lets a view feed one answer into the next call.
 */
#include "ostrel_ui/src/dashboard_rules.h"

#include "ostrel_core/dashboard/analysis_history_view.h"
#include "ostrel_core/dashboard/pagination.h"
#include "ostrel_ui/src/scan_rows.h"

namespace ostrel::ui {

namespace {

// `rows` leaves the switch for the final return, which also catches a value the switch does not
// list. The names are what QML compares against, so they must change on both sides together.
QString bodyName(ScanListBody body) {
    switch (body) {
    case ScanListBody::rows:
        break;
    case ScanListBody::loading:
        return QStringLiteral("loading");
    case ScanListBody::emptyNotice:
        return QStringLiteral("emptyNotice");
    case ScanListBody::filteredEmpty:
        return QStringLiteral("filteredEmpty");
    }
    return QStringLiteral("rows");
}

QString bodyName(DashboardBody body) {
    switch (body) {
    case DashboardBody::surveyPending:
        return QStringLiteral("surveyPending");
    case DashboardBody::loadError:
        return QStringLiteral("loadError");
    case DashboardBody::emptyNotice:
        return QStringLiteral("emptyNotice");
    case DashboardBody::history:
        break;
    }
    return QStringLiteral("history");
}

} // namespace

QVariantMap DashboardRules::listView(const QVariantMap& input) const {
    // The entry is unwrapped before toMap because a JavaScript object from QML can arrive as a
    // QJSValue instead of a map.
    const ScanResultLabels labels =
        scanResultLabelsFromVariant(plainVariant(input.value(QStringLiteral("labels"))).toMap());
    ScanResultListInput in;
    in.rows = scanRowsFromVariant(plainList(input.value(QStringLiteral("rows"))));
    in.sortControlled = input.value(QStringLiteral("sortControlled")).toBool();
    in.sort = scanResultSortFromVariant(input.value(QStringLiteral("sort")));
    in.localSort = tableSortFromVariant(input.value(QStringLiteral("localSort")));
    in.filtersControlled = input.value(QStringLiteral("filtersControlled")).toBool();
    // A missing or null entry leaves in.filters at its default, so nothing is assigned for filters
    // the caller did not give. localFilters needs no such test: a missing one converts to default
    // filters.
    if (const QVariant filters = input.value(QStringLiteral("filters")); !filters.isNull()) {
        in.filters = scanFiltersFromVariant(filters);
    }
    in.localFilters = scanFiltersFromVariant(input.value(QStringLiteral("localFilters")));
    in.refreshing = input.value(QStringLiteral("refreshing")).toBool();

    const ScanResultListView view = scanResultListView(in, labels);
    QVariantList cells;
    cells.reserve(view.rows.size());
    // The view has already chosen and ordered the rows; the loop must keep that order, as QML
    // draws the list as it comes.
    for (const auto& row : view.rows) {
        cells.append(scanResultCellsToVariant(row, labels));
    }
    return {{QStringLiteral("rows"), cells},
            {QStringLiteral("filters"), scanFiltersToVariant(view.filters)},
            {QStringLiteral("tableSort"), tableSortToVariant(view.tableSort)},
            {QStringLiteral("showHeader"), view.showHeader},
            {QStringLiteral("body"), bodyName(view.body)}};
}

bool DashboardRules::isColumnSortable(int column, bool sortControlled) const {
    return isScanResultColumnSortable(column, sortControlled);
}

QVariant DashboardRules::nextTableSort(const QVariant& current, int column) const {
    // `ostrel::` reaches the rule instead of this member. A null `current` enters as no sort, and
    // a result of no sort goes back as null.
    return tableSortToVariant(ostrel::nextTableSort(tableSortFromVariant(current), column));
}

QVariantMap DashboardRules::sortChange(const QVariant& tableSort) const {
    const ScanResultSortChange change = toScanResultSortChange(tableSortFromVariant(tableSort));
    return {{QStringLiteral("report"), change.report},
            {QStringLiteral("sort"), scanResultSortToVariant(change.sort)}};
}

// Filters are converted before the test, so a value that is not a map, an invalid date or an empty
// status counts as not set.
bool DashboardRules::filtersSet(const QVariant& filters) const {
    return scanFiltersFromVariant(filters).isSet();
}

QStringList DashboardRules::statusFilterOptions() const {
    QStringList names;
    for (const auto& option : scanStatusFilterOptions()) {
        // The option without a status becomes "", which scanFiltersFromVariant reads back as no
        // status. The names can therefore be handed to withFilter as they are.
        names.append(option ? toWireString(*option) : QString());
    }
    return names;
}

QVariantMap DashboardRules::withFilter(const QVariant& filters, const QString& key,
                                       const QVariant& value) const {
    // The first round trip yields a map with exactly the keys from, to and status, so an unknown
    // key is ignored instead of added. The second one normalises the new value: a null date or an
    // empty status clears that filter and leaves the other two alone.
    QVariantMap map = scanFiltersToVariant(scanFiltersFromVariant(filters));
    if (map.contains(key)) {
        map.insert(key, value);
    }
    return scanFiltersToVariant(scanFiltersFromVariant(map));
}

// Entries missing from `input` read as false, or as 0 for the total, so a view may leave out what
// does not apply.
QVariantMap DashboardRules::dashboardBody(const QVariantMap& input) const {
    DashboardBodyInput in;
    in.showSurveyPending = input.value(QStringLiteral("showSurveyPending")).toBool();
    in.loading = input.value(QStringLiteral("loading")).toBool();
    in.refreshing = input.value(QStringLiteral("refreshing")).toBool();
    in.loadError = input.value(QStringLiteral("loadError")).toBool();
    in.hasRows = input.value(QStringLiteral("hasRows")).toBool();
    in.filtersSet = input.value(QStringLiteral("filtersSet")).toBool();
    in.total = input.value(QStringLiteral("total")).toInt();
    const DashboardBodyView view = ostrel::dashboardBody(in);
    return {{QStringLiteral("body"), bodyName(view.body)},
            {QStringLiteral("spinner"), view.spinner},
            {QStringLiteral("pagination"), view.pagination},
            {QStringLiteral("fillHeight"), view.fillHeight}};
}

QVariantList DashboardRules::pageItems(bool expanded, int current, int count) const {
    QVariantList items;
    for (const PageItem& item : buildPageItems(pageItemWindow(expanded), current, count)) {
        items.append(item.page);
    }
    return items;
}

int DashboardRules::goToPage(const QString& text, int current, int totalPages) const {
    // Two steps can end in 0: text that does not parse, and a parsed page for which the rule
    // reports no move.
    const auto requested = parseGoToPage(text);
    if (!requested) {
        return 0;
    }
    return ostrel::goToPage(*requested, current, totalPages).value_or(0);
}

QVariantMap DashboardRules::pagerNavigation(int current, int totalPages) const {
    const PagerNavigation nav = ostrel::pagerNavigation(current, totalPages);
    return {{QStringLiteral("first"), nav.first},
            {QStringLiteral("previous"), nav.previous},
            {QStringLiteral("next"), nav.next},
            {QStringLiteral("last"), nav.last}};
}

QVariantList DashboardRules::visiblePageSizes(const QVariantList& options,
                                              const QVariantList& shown, int total) const {
    QList<int> sizes;
    for (const QVariant& option : options) {
        sizes.append(option.toInt());
    }
    // The options object lives for this call only, so the sizes shown so far are replayed into it
    // from the caller's list. They must be noted before visible(total) is asked, or the answer
    // would ignore them.
    PageSizeOptions pageSizes(sizes);
    for (const QVariant& size : shown) {
        pageSizes.noteShown(size.toInt());
    }
    QVariantList visible;
    for (const int size : pageSizes.visible(total)) {
        visible.append(size);
    }
    return visible;
}

} // namespace ostrel::ui
