#pragma once

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace ostrel::ui {

// The analysis history's list, table and pager rules for QML (`DashboardRules`): the views call
// these instead of deciding in QML. Stateless; the variant shapes are those of scan_rows.h.
class DashboardRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // input: rows, sortControlled, sort, localSort, filtersControlled, filters, localFilters,
    // refreshing, labels. Answer: rows (the cells to show, in order), filters (what the filters
    // bar shows), tableSort, showHeader, body ("rows", "loading", "emptyNotice",
    // "filteredEmpty").
    Q_INVOKABLE QVariantMap listView(const QVariantMap& input) const;
    Q_INVOKABLE bool isColumnSortable(int column, bool sortControlled) const;
    // The table sort after a click on `column`.
    Q_INVOKABLE QVariant nextTableSort(const QVariant& current, int column) const;
    // What a table sort change reports: {report, sort}.
    Q_INVOKABLE QVariantMap sortChange(const QVariant& tableSort) const;
    Q_INVOKABLE bool filtersSet(const QVariant& filters) const;
    // The status filter's values in the order offered ("" is no status).
    Q_INVOKABLE QStringList statusFilterOptions() const;
    // A filters map with one value replaced (`key`: "from", "to" or "status").
    Q_INVOKABLE QVariantMap withFilter(const QVariant& filters, const QString& key,
                                       const QVariant& value) const;

    // input: showSurveyPending, loading, refreshing, loadError, hasRows, filtersSet, total.
    // Answer: body ("surveyPending", "loadError", "emptyNotice", "history"), spinner,
    // pagination, fillHeight.
    Q_INVOKABLE QVariantMap dashboardBody(const QVariantMap& input) const;

    // Page buttons: page numbers, 0 for the ellipsis.
    Q_INVOKABLE QVariantList pageItems(bool expanded, int current, int count) const;
    // The page a typed go-to lands on; 0 when nothing is to be reported.
    Q_INVOKABLE int goToPage(const QString& text, int current, int totalPages) const;
    // {first, previous, next, last}: which arrows work.
    Q_INVOKABLE QVariantMap pagerNavigation(int current, int totalPages) const;
    // The page sizes offered, given every size this pager has shown.
    Q_INVOKABLE QVariantList visiblePageSizes(const QVariantList& options,
                                              const QVariantList& shown, int total) const;
};

} // namespace ostrel::ui
