/*
 * Converts history rows, filters, sorts and labels between typed values and the variants QML works
 * with. Functions that write a map and those that read it back use the same key strings, so a key
 * must change in both. Input from JavaScript is unwrapped before its type is examined. Reading
 * does not report errors: a sort that cannot be read becomes no sort, and filters that cannot be
 * read become default filters.
 */
#include "ostrel_ui/src/scan_rows.h"

#include <QJSValue>

namespace ostrel::ui {

// Tests for exactly QJSValue, whose toVariant turns script objects into maps and arrays into
// lists. Other variants pass through unchanged.
QVariant plainVariant(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QJSValue>()) {
        return value.value<QJSValue>().toVariant();
    }
    return value;
}

namespace {

QVariant plain(const QVariant& value) {
    return plainVariant(value);
}

QVariant dayToVariant(const std::optional<QDate>& day) {
    // A day travels as the start of that day in local time; an invalid day is treated like an
    // absent one and becomes null.
    return day && day->isValid() ? QVariant(day->startOfDay()) : QVariant();
}

std::optional<QDate> dayFromVariant(const QVariant& given) {
    const QDateTime time = plain(given).toDateTime();
    if (!time.isValid()) {
        return std::nullopt;
    }
    // Mirrors dayToVariant: at UTC+2, the 5th may come back as 22:00 UTC on the 4th, and only the
    // local date gives the 5th again.
    return time.toLocalTime().date();
}

QVariant timeToVariant(const std::optional<QDateTime>& time) {
    return time && time->isValid() ? QVariant(*time) : QVariant();
}

std::optional<QDateTime> timeFromVariant(const QVariant& value) {
    const QDateTime time = value.toDateTime();
    // Unlike a day, a time keeps its exact moment. An invalid one becomes an empty optional, so
    // code that finds a value can rely on it being valid.
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

// The spellings must match those of sortFieldName. An unknown name gives no field, which makes
// scanResultSortFromVariant drop the whole sort.
std::optional<ScanResultSortField> sortFieldFromName(const QString& name) {
    if (name == QLatin1String("type")) {
        return ScanResultSortField::type;
    }
    if (name == QLatin1String("status")) {
        return ScanResultSortField::status;
    }
    if (name == QLatin1String("endDate")) {
        return ScanResultSortField::endDate;
    }
    return std::nullopt;
}

QString sortFieldName(ScanResultSortField field) {
    switch (field) {
    case ScanResultSortField::type:
        return QStringLiteral("type");
    case ScanResultSortField::status:
        return QStringLiteral("status");
    case ScanResultSortField::endDate:
        break;
    }
    return QStringLiteral("endDate");
}

// Checked before toMap, because that answers an empty map for a value it cannot convert, and "no
// sort given" would look like a map with its entries missing.
bool isMap(const QVariant& value) {
    return value.metaType().id() == QMetaType::QVariantMap;
}

} // namespace

// Enums are written as wire strings, which scanRowFromVariant parses again; times that are absent
// or invalid become null.
QVariantMap scanRowToVariant(const AgentAnalysisResult& row) {
    return {{QStringLiteral("id"), row.analysisId},
            {QStringLiteral("status"), toWireString(row.status)},
            {QStringLiteral("type"), toWireString(row.analysisType)},
            {QStringLiteral("periodicity"), toWireString(row.periodicity)},
            {QStringLiteral("startedAt"), timeToVariant(row.startedAt)},
            {QStringLiteral("completedAt"), timeToVariant(row.completedAt)}};
}

AgentAnalysisResult scanRowFromVariant(const QVariantMap& map) {
    AgentAnalysisResult row;
    row.analysisId = map.value(QStringLiteral("id")).toString();
    row.status = scanStatusFromString(map.value(QStringLiteral("status")).toString());
    row.analysisType = analysisTypeFromString(map.value(QStringLiteral("type")).toString());
    row.periodicity =
        analysisPeriodicityFromString(map.value(QStringLiteral("periodicity")).toString());
    // A missing start stays an invalid QDateTime in the row, while a missing completion becomes an
    // empty optional.
    row.startedAt = map.value(QStringLiteral("startedAt")).toDateTime();
    row.completedAt = timeFromVariant(map.value(QStringLiteral("completedAt")));
    return row;
}

QVariantList scanRowsToVariant(const QList<AgentAnalysisResult>& rows) {
    QVariantList list;
    list.reserve(rows.size());
    for (const auto& row : rows) {
        list.append(scanRowToVariant(row));
    }
    return list;
}

QList<AgentAnalysisResult> scanRowsFromVariant(const QVariantList& list) {
    QList<AgentAnalysisResult> rows;
    rows.reserve(list.size());
    for (const QVariant& entry : list) {
        // Entries are unwrapped one by one, since a plain list can still hold wrapped objects. An
        // entry that is not a map still yields a row, read from empty values, so positions in both
        // lists agree.
        rows.append(scanRowFromVariant(plain(entry).toMap()));
    }
    return rows;
}

QVariantList plainList(const QVariant& value) {
    return plain(value).toList();
}

QVariantMap scanFiltersToVariant(const ScanFilters& filters) {
    // All three keys are present even when nothing is set; DashboardRules::withFilter relies on
    // this to recognise a valid key.
    return {{QStringLiteral("from"), dayToVariant(filters.from)},
            {QStringLiteral("to"), dayToVariant(filters.to)},
            {QStringLiteral("status"), filters.status ? toWireString(*filters.status) : QString()}};
}

ScanFilters scanFiltersFromVariant(const QVariant& given) {
    const QVariant value = plain(given);
    if (!isMap(value)) {
        return {};
    }
    const QVariantMap map = value.toMap();
    ScanFilters filters;
    filters.from = dayFromVariant(map.value(QStringLiteral("from")));
    filters.to = dayFromVariant(map.value(QStringLiteral("to")));
    const QString status = map.value(QStringLiteral("status")).toString();
    // An empty name must not reach scanStatusFromString, so that "" keeps meaning no status
    // filter.
    if (!status.isEmpty()) {
        filters.status = scanStatusFromString(status);
    }
    return filters;
}

QVariant scanResultSortToVariant(const std::optional<ScanResultSort>& sort) {
    if (!sort) {
        return {};
    }
    return QVariantMap{{QStringLiteral("field"), sortFieldName(sort->field)},
                       {QStringLiteral("ascending"), sort->ascending}};
}

std::optional<ScanResultSort> scanResultSortFromVariant(const QVariant& given) {
    const QVariant value = plain(given);
    if (!isMap(value)) {
        return std::nullopt;
    }
    const QVariantMap map = value.toMap();
    const auto field = sortFieldFromName(map.value(QStringLiteral("field")).toString());
    if (!field) {
        return std::nullopt;
    }
    // A missing `ascending` reads as false, so such a sort is descending.
    return ScanResultSort{*field, map.value(QStringLiteral("ascending")).toBool()};
}

QVariant tableSortToVariant(const std::optional<AppDataTableSort>& sort) {
    if (!sort) {
        return {};
    }
    return QVariantMap{{QStringLiteral("column"), sort->column},
                       {QStringLiteral("ascending"), sort->ascending}};
}

std::optional<AppDataTableSort> tableSortFromVariant(const QVariant& given) {
    const QVariant value = plain(given);
    if (!isMap(value)) {
        return std::nullopt;
    }
    const QVariantMap map = value.toMap();
    bool ok = false;
    // `ok` tells a missing or unreadable column from column 0; without it such a map would sort by
    // the first column.
    const int column = map.value(QStringLiteral("column")).toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return AppDataTableSort{column, map.value(QStringLiteral("ascending")).toBool()};
}

ScanResultLabels scanResultLabelsFromVariant(const QVariantMap& labels) {
    const auto text = [&labels](const char* key) {
        return labels.value(QString::fromLatin1(key)).toString();
    };
    // The members are filled by position, so this order must follow their declaration in
    // ScanResultLabels. A missing label becomes an empty text.
    return {text("manual"), text("automatic"), text("noFrequency"), text("daily"),
            text("weekly"), text("biweekly"),  text("monthly")};
}

QVariantMap scanResultCellsToVariant(const AgentAnalysisResult& row,
                                     const ScanResultLabels& labels) {
    const ScanResultCells cells = scanResultCells(row, labels);
    // The id is taken from the row itself, which lets a view lead from a drawn line back to its
    // analysis. The status stays a wire string for QML to interpret, while type and frequency come
    // from the cells built with the labels.
    return {{QStringLiteral("id"), row.analysisId},
            {QStringLiteral("type"), cells.type},
            {QStringLiteral("frequency"), cells.frequency},
            {QStringLiteral("status"), toWireString(cells.status)},
            {QStringLiteral("endDate"), timeToVariant(cells.endDate)}};
}

} // namespace ostrel::ui
