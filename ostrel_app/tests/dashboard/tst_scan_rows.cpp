// What the dashboard's QML hands to the list rules and back: rows, filters and sorts as variant
// maps. Calendar days must not move with the time zone, and the list's own filtering and
// sorting must see the same rows the view model sent.

#include "ostrel_ui/src/dashboard_rules.h"
#include "ostrel_ui/src/scan_rows.h"

#include <QJSEngine>
#include <QTest>

using namespace ostrel;
using namespace ostrel::ui;

namespace {

// Builds a row without a completion time; a test that needs one sets it afterwards.
AgentAnalysisResult row(const QString& id, ScanStatus status, const QDateTime& started,
                        AnalysisType type = AnalysisType::manual,
                        AnalysisPeriodicity periodicity = AnalysisPeriodicity::none) {
    AgentAnalysisResult r;
    r.analysisId = id;
    r.status = status;
    r.startedAt = started;
    r.analysisType = type;
    r.periodicity = periodicity;
    return r;
}

// Keeps the order of the cells, so comparing its result checks both which rows passed and how they
// were sorted.
QStringList idsOf(const QVariantList& cells) {
    QStringList ids;
    for (const QVariant& cell : cells) {
        ids << cell.toMap().value("id").toString();
    }
    return ids;
}

// The rules take their display texts as input under these keys, one set for the analysis type and
// one for the frequency.
const QVariantMap kLabels{
    {"manual", "Manual"}, {"automatic", "Automatic"}, {"noFrequency", "--"}, {"daily", "Daily"},
    {"weekly", "Weekly"}, {"biweekly", "Biweekly"},   {"monthly", "Monthly"}};

} // namespace

// Most tests send a value to its variant form and back and compare it with the original. The last
// two call DashboardRules directly with the kind of input that QML gives it.
class TstScanRows : public QObject {
    Q_OBJECT

private slots:
    // In early March this zone is five hours behind UTC, so midnight UTC is still 19:00 of the day
    // before. Code that mixed up the two would land on the wrong day and fail here.
    void initTestCase() { qputenv("TZ", "America/New_York"); }

    void rowsSurviveTheTrip() {
        // None of the enum values is the default of row(), so a field lost on the way can't come
        // back right by accident.
        AgentAnalysisResult r =
            row("a1", ScanStatus::validating, QDateTime(QDate(2026, 3, 2), QTime(23, 30), Qt::UTC),
                AnalysisType::automatic, AnalysisPeriodicity::biweekly);
        r.completedAt = r.startedAt.addSecs(252);
        const AgentAnalysisResult back = scanRowFromVariant(scanRowToVariant(r));
        QCOMPARE(back.analysisId, r.analysisId);
        QCOMPARE(back.status, r.status);
        QCOMPARE(back.analysisType, r.analysisType);
        QCOMPARE(back.periodicity, r.periodicity);
        QCOMPARE(back.startedAt, r.startedAt);
        QCOMPARE(back.completedAt, r.completedAt);
        // A missing completion time must come back as no value, not as an optional holding an
        // invalid date.
        r.completedAt.reset();
        QCOMPARE(scanRowFromVariant(scanRowToVariant(r)).completedAt, std::nullopt);
    }

    // A day picked in the calendar reaches the rules as that same day in a zone west of UTC.
    void filtersKeepTheirDays_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<ScanFilters>("expected");
        const QDate day(2026, 3, 2);
        // Picked days arrive as local midnight. Both ends name the same day, which is a valid
        // range of one day.
        QTest::newRow("local midnight")
            << QVariant(QVariantMap{
                   {"from", day.startOfDay()}, {"to", day.startOfDay()}, {"status", "error"}})
            << ScanFilters{day, day, ScanStatus::error};
        // An invalid variant for a date and an empty text for the status both mean that no such
        // filter is set.
        QTest::newRow("empty status is none")
            << QVariant(QVariantMap{{"from", QVariant()}, {"to", day.startOfDay()}, {"status", ""}})
            << ScanFilters{std::nullopt, day, std::nullopt};
        // Input that is no map at all gives filters with nothing set.
        QTest::newRow("not a map") << QVariant(QString("x")) << ScanFilters{};
        QTest::newRow("null") << QVariant() << ScanFilters{};
    }
    void filtersKeepTheirDays() {
        QFETCH(QVariant, value);
        QFETCH(ScanFilters, expected);
        QCOMPARE(scanFiltersFromVariant(value), expected);
        // The way back starts from the expected filters, so the rows with malformed input also
        // check that empty filters survive the trip.
        QCOMPARE(scanFiltersFromVariant(scanFiltersToVariant(expected)), expected);
    }

    // What QML really passes to a QVariant parameter: a JS object with a JS Date.
    void jsValuesAreRead() {
        QJSEngine engine;
        // JavaScript counts months from 0, so new Date(2026, 2, 2) is local midnight on 2 March.
        const QJSValue filters =
            engine.evaluate("({from: new Date(2026, 2, 2), to: null, status: 'error'})");
        // The variant holds a QJSValue here and not a QVariantMap, so the reader has to unwrap it
        // first.
        QCOMPARE(scanFiltersFromVariant(QVariant::fromValue(filters)),
                 (ScanFilters{QDate(2026, 3, 2), std::nullopt, ScanStatus::error}));
        const QJSValue sort = engine.evaluate("({field: 'type', ascending: false})");
        QCOMPARE(scanResultSortFromVariant(QVariant::fromValue(sort)),
                 std::optional(ScanResultSort{ScanResultSortField::type, false}));
        DashboardRules rules;
        // withFilter() replaces the one named entry and keeps the others: `from` and the status
        // stay, and `to` goes from none to 4 March.
        QCOMPARE(scanFiltersFromVariant(rules.withFilter(
                     QVariant::fromValue(filters), "to",
                     QVariant::fromValue(engine.evaluate("new Date(2026, 2, 4)")))),
                 (ScanFilters{QDate(2026, 3, 2), QDate(2026, 3, 4), ScanStatus::error}));
    }

    void sortsSurviveTheTrip() {
        // Covers no sort at all and both directions.
        for (const auto& sort :
             {std::optional<ScanResultSort>(),
              std::optional(ScanResultSort{ScanResultSortField::type, true}),
              std::optional(ScanResultSort{ScanResultSortField::endDate, false})}) {
            QCOMPARE(scanResultSortFromVariant(scanResultSortToVariant(sort)), sort);
        }
        // A sort that can't be read gives no sort, not a default column.
        QCOMPARE(scanResultSortFromVariant(QVariantMap{{"field", "frequency"}}), std::nullopt);
        QCOMPARE(tableSortFromVariant(tableSortToVariant(AppDataTableSort{3, false})),
                 std::optional(AppDataTableSort{3, false}));
    }

    // The uncontrolled list filters whole local days and sorts itself; the controlled one
    // shows the rows as given with the owner's sort on the table.
    void listViewThroughVariants() {
        DashboardRules rules;
        const QDate day(2026, 3, 2);
        // The rows are listed neither by time nor by id, so a filter or sort that did nothing
        // would show in the result.
        const QList<AgentAnalysisResult> rows{
            row("late", ScanStatus::completed, QDateTime(day, QTime(23, 59), Qt::LocalTime)),
            row("next", ScanStatus::completed, QDateTime(day.addDays(1), QTime(0, 0))),
            row("early", ScanStatus::error, QDateTime(day, QTime(0, 0))),
        };
        // Without the two controlled flags the local filter and the local sort apply. `to`
        // includes its whole day: 23:59 on 2 March passes although `to` holds that day's midnight,
        // and 00:00 on 3 March does not.
        QVariantMap input{
            {"rows", scanRowsToVariant(rows)},
            {"labels", kLabels},
            {"localFilters", QVariantMap{{"from", day.startOfDay()}, {"to", day.startOfDay()}}},
            {"localSort", QVariantMap{{"column", 3}, {"ascending", true}}}};
        QVariantMap view = rules.listView(input);
        QCOMPARE(idsOf(view.value("rows").toList()), QStringList({"early", "late"}));
        QCOMPARE(view.value("body").toString(), QString("rows"));

        // The local filter and sort are still in the input but no longer count: "next" is back and
        // the rows keep the order they were given in.
        input.insert("filtersControlled", true);
        input.insert("sortControlled", true);
        input.insert("sort", QVariantMap{{"field", "status"}, {"ascending", false}});
        view = rules.listView(input);
        QCOMPARE(idsOf(view.value("rows").toList()), QStringList({"late", "next", "early"}));
        // The owner's sort by status is translated to table column 2 for the header, while the
        // rows themselves are not sorted again.
        QCOMPARE(tableSortFromVariant(view.value("tableSort")),
                 std::optional(AppDataTableSort{2, false}));
        QVERIFY(view.value("showHeader").toBool());

        // No rows with a filter set has its own state, apart from a list that is simply empty.
        // Refreshing takes precedence over it below.
        input.insert("rows", QVariantList());
        input.insert("filters", QVariantMap{{"status", "error"}});
        QCOMPARE(rules.listView(input).value("body").toString(), QString("filteredEmpty"));
        input.insert("refreshing", true);
        QCOMPARE(rules.listView(input).value("body").toString(), QString("loading"));
    }

    void pagerAnswers() {
        DashboardRules rules;
        // The 0 stands for the gap between page 6 and the last page, 20.
        QCOMPARE(rules.pageItems(true, 1, 20), (QVariantList{1, 2, 3, 4, 5, 6, 0, 20}));
        // The typed text is trimmed and limited to the existing pages, so " 0 " leads to page 1.
        // An answer of 0 means no move: 99 is limited to page 5, which is already open, and "x" is
        // no number.
        QCOMPARE(rules.goToPage(" 0 ", 3, 5), 1);
        QCOMPARE(rules.goToPage("99", 5, 5), 0);
        QCOMPARE(rules.goToPage("x", 1, 5), 0);
        // The two calls differ only in the second list: 20 is offered for 7 only when that list
        // names it.
        QCOMPARE(rules.visiblePageSizes({5, 10, 20}, {10}, 7), (QVariantList{5, 10}));
        QCOMPARE(rules.visiblePageSizes({5, 10, 20}, {10, 20}, 7), (QVariantList{5, 10, 20}));
        QCOMPARE(rules.sortChange(QVariantMap{{"column", 1}, {"ascending", true}})
                     .value("report")
                     .toBool(),
                 false);
    }
};

QTEST_MAIN(TstScanRows)
#include "tst_scan_rows.moc"
