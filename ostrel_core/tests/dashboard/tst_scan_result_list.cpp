// The history list's query mapping, sort cycle, own filtering and sorting, and body choice.

#include "ostrel_core/dashboard/scan_query.h"
#include "ostrel_core/dashboard/scan_result_list.h"

#include <QTest>

using namespace ostrel;

using OptionalSort = std::optional<ScanResultSort>;
using OptionalTableSort = std::optional<AppDataTableSort>;
// addColumn and QFETCH carry values through Qt's meta-type system, so the project's own types and
// the std::optional wrappers used as columns are declared here, outside any namespace as the macro
// requires.
Q_DECLARE_METATYPE(OptionalSort)
Q_DECLARE_METATYPE(OptionalTableSort)
Q_DECLARE_METATYPE(ScanFilters)
Q_DECLARE_METATYPE(ScanResultSortChange)
Q_DECLARE_METATYPE(ScanListBody)
Q_DECLARE_METATYPE(ScanStatus)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(AppDataTableSort)

namespace {

// Named zone rather than a fixed offset, because the tests rely on its clock changes: UTC+1 in
// winter, UTC+2 in summer, a 23-hour day on 30 March 2025 and a 25-hour day on 26 October 2025. It
// is passed explicitly to the code under test, so the machine's own zone does not decide the
// results.
const QTimeZone madrid("Europe/Madrid");

ScanResultSort sortBy(ScanResultSortField field, bool ascending) {
    return ScanResultSort{field, ascending};
}

// Filled by position: manual, automatic, no frequency, daily, weekly, biweekly, monthly. The
// wording matters beyond display, since the type and frequency columns sort by these texts;
// changing a label can change the orders expected in sortRows.
const ScanResultLabels english{"Manual", "Automatic", "--",     "Daily",
                               "Weekly", "Biweekly",  "Monthly"};

// Builds a result with just the fields the list reads. Without an end the row counts as not
// completed, so date sorting falls back to its start; the default type and periodicity give a
// manual row whose frequency shows as "--".
AgentAnalysisResult row(const QString& id, ScanStatus status, const QDateTime& start,
                        std::optional<QDateTime> end = std::nullopt,
                        AnalysisType type = AnalysisType::manual,
                        AnalysisPeriodicity periodicity = AnalysisPeriodicity::none) {
    AgentAnalysisResult r;
    r.analysisId = id;
    r.status = status;
    r.startedAt = start;
    r.completedAt = end;
    r.analysisType = type;
    r.periodicity = periodicity;
    return r;
}

// The wall time is read in Madrid, so the UTC instant depends on the season: 5 May 00:00 is 4 May
// 22:00 UTC, while 1 January 00:00 is 31 December 23:00 UTC. Seconds and milliseconds exist for
// rows placed on the last instant of a day.
QDateTime inMadrid(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), madrid);
}

// Reduces rows to their ids in order, so one comparison checks both which rows are left and how
// they are arranged, and a failure prints readable names.
QStringList ids(const QList<AgentAnalysisResult>& rows) {
    QStringList out;
    for (const auto& r : rows) {
        out << r.analysisId;
    }
    return out;
}

} // namespace

// Qt Test runs the private slots; where a slot has a partner ending in _data, that partner fills a
// table first and the slot then runs once per table row. The class has no fields, so tests share
// nothing but the constants above and can run alone or in any order.
class TestScanResultList : public QObject {
    Q_OBJECT

private slots:
    // --- query mapping ---------------------------------------------------------------------

    void sortFromQuery_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<OptionalSort>("expected");
        QTest::newRow("no entry") << QStringList() << OptionalSort();
        QTest::newRow("type asc") << QStringList{"type:asc"}
                                  << OptionalSort(sortBy(ScanResultSortField::type, true));
        QTest::newRow("status desc") << QStringList{"status:desc"}
                                     << OptionalSort(sortBy(ScanResultSortField::status, false));
        QTest::newRow("endDate asc") << QStringList{"endDate:asc"}
                                     << OptionalSort(sortBy(ScanResultSortField::endDate, true));
        // Later entries are ignored, not merged: "status:asc" followed by "type:desc" gives status
        // ascending.
        QTest::newRow("only the first entry counts")
            << QStringList{"status:asc", "type:desc"}
            << OptionalSort(sortBy(ScanResultSortField::status, true));
        // From here on the entries cannot be used, and the result is no sort rather than a default
        // one or an error.
        QTest::newRow("unknown field") << QStringList{"startDate:asc"} << OptionalSort();
        QTest::newRow("field case matters") << QStringList{"Type:asc"} << OptionalSort();
        QTest::newRow("unknown direction") << QStringList{"type:up"} << OptionalSort();
        QTest::newRow("no direction") << QStringList{"type"} << OptionalSort();
        QTest::newRow("three parts") << QStringList{"type:asc:x"} << OptionalSort();
        // The search stops at the first entry even when that one is useless; the valid "type:asc"
        // behind it is not tried.
        QTest::newRow("unusable first entry") << QStringList{"x", "type:asc"} << OptionalSort();
    }
    void sortFromQuery() {
        QFETCH(QStringList, entries);
        // Page 1 and size 10 are filler here; the sort entries are what varies. QTEST compares
        // with the "expected" column of the current row.
        QTEST(scanResultSortFromQuery(AnalysisStateQuery(1, 10, entries)), "expected");
    }

    void sortToQuery_data() {
        QTest::addColumn<OptionalSort>("sort");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("none") << OptionalSort() << QStringList();
        QTest::newRow("type asc") << OptionalSort(sortBy(ScanResultSortField::type, true))
                                  << QStringList{"type:asc"};
        QTest::newRow("status desc") << OptionalSort(sortBy(ScanResultSortField::status, false))
                                     << QStringList{"status:desc"};
        QTest::newRow("endDate desc") << OptionalSort(sortBy(ScanResultSortField::endDate, false))
                                      << QStringList{"endDate:desc"};
    }
    void sortToQuery() {
        QFETCH(OptionalSort, sort);
        QFETCH(QStringList, entries);
        const QDateTime from = inMadrid(2025, 5, 5, 0, 0);
        // Starts on page 4 with a sort already present, so a page that was not reset or an old
        // entry left behind would show up in the comparison below.
        const AnalysisStateQuery before(4, 20, {"type:asc"}, from, std::nullopt, "error");
        const AnalysisStateQuery after = withScanResultSort(before, sort);
        // Comparing whole queries pins what must survive a new sort (page size 20, the from date,
        // the status) together with what must change (the entries, and the page going back to 1).
        QCOMPARE(after, AnalysisStateQuery(1, 20, entries, from, std::nullopt, "error"));
        // And back again.
        QCOMPARE(scanResultSortFromQuery(after), sort);
    }

    void filtersFromQuery_data() {
        QTest::addColumn<AnalysisStateQuery>("query");
        QTest::addColumn<ScanFilters>("expected");
        QTest::newRow("nothing") << AnalysisStateQuery() << ScanFilters{};
        // The service uses its own words for two of these statuses: "process" stands for scanning
        // and "finalized" for completed. The other two are spelled alike on both sides.
        for (const auto& [name, status] : {std::pair{"process", ScanStatus::scanning},
                                           std::pair{"validating", ScanStatus::validating},
                                           std::pair{"finalized", ScanStatus::completed},
                                           std::pair{"error", ScanStatus::error}}) {
            QTest::addRow("status %s", name)
                << AnalysisStateQuery(1, 10, {}, std::nullopt, std::nullopt, name)
                << ScanFilters{std::nullopt, std::nullopt, status};
        }
        // "completed" is the name on this side, not the service's "finalized", so it is treated as
        // unknown and the status filter stays empty.
        QTest::newRow("unknown status gives none")
            << AnalysisStateQuery(1, 10, {}, std::nullopt, std::nullopt, "completed")
            << ScanFilters{};
        // 22:30 UTC on 4 May is already 5 May in Madrid.
        QTest::newRow("dates are days of the zone")
            << AnalysisStateQuery(1, 10, {}, QDateTime(QDate(2025, 5, 4), QTime(22, 30), Qt::UTC),
                                  inMadrid(2025, 5, 9, 23, 59), std::nullopt)
            << ScanFilters{QDate(2025, 5, 5), QDate(2025, 5, 9), std::nullopt};
    }
    void filtersFromQuery() {
        QFETCH(AnalysisStateQuery, query);
        // The zone decides the day: 22:30 UTC on 4 May is 00:30 on 5 May at UTC+2. Reading the
        // same instant in UTC would give 4 May and fail the zone row.
        QTEST(scanFiltersFromQuery(query, madrid), "expected");
    }

    void filtersToQuery_data() {
        QTest::addColumn<ScanFilters>("filters");
        QTest::addColumn<std::optional<QString>>("status");
        QTest::newRow("none") << ScanFilters{} << std::optional<QString>();
        // Both dates are clock-change days, 23 and 25 hours long, so code that takes a day to be
        // 24 hours is put to the test at both bounds.
        QTest::newRow("dates and scanning")
            << ScanFilters{QDate(2025, 3, 30), QDate(2025, 10, 26), ScanStatus::scanning}
            << std::optional<QString>("process");
        QTest::newRow("validating")
            << ScanFilters{std::nullopt, std::nullopt, ScanStatus::validating}
            << std::optional<QString>("validating");
        QTest::newRow("completed") << ScanFilters{std::nullopt, std::nullopt, ScanStatus::completed}
                                   << std::optional<QString>("finalized");
        QTest::newRow("error") << ScanFilters{std::nullopt, std::nullopt, ScanStatus::error}
                               << std::optional<QString>("error");
        // Idle and cancelled cannot be expressed to the service, so the query goes out with no
        // status at all instead of an invented name.
        QTest::newRow("idle has no service name")
            << ScanFilters{std::nullopt, std::nullopt, ScanStatus::idle}
            << std::optional<QString>();
        QTest::newRow("cancelled has no service name")
            << ScanFilters{std::nullopt, std::nullopt, ScanStatus::cancelled}
            << std::optional<QString>();
    }
    void filtersToQuery() {
        QFETCH(ScanFilters, filters);
        QFETCH(std::optional<QString>, status);
        // Page 3 must fall back to 1, because a page number chosen for one set of rows means
        // nothing once the filters change. The size and the sort entry are expected to stay.
        const AnalysisStateQuery before(3, 20, {"status:desc"});
        const AnalysisStateQuery after = withScanFilters(before, filters, madrid);
        QCOMPARE(after.page(), 1);
        QCOMPARE(after.pageSize(), 20);
        QCOMPARE(after.sort(), QStringList{"status:desc"});
        QCOMPARE(after.status(), status);
        // A day is sent from its local midnight, whatever the day's length.
        QCOMPARE(after.from().has_value(), filters.from.has_value());
        // The optional may only be dereferenced when a date was set; rows without a from date are
        // covered by the presence check above.
        if (filters.from) {
            QCOMPARE(*after.from(), filters.from->startOfDay(madrid));
            // The bound is converted before its clock time is read, so the check holds whatever
            // time spec the query stores. For 30 March 2025 the instant is 29 March 23:00 UTC,
            // which reads as 00:00 in Madrid.
            QCOMPARE(after.from()->toTimeZone(madrid).time(), QTime(0, 0));
        }
        // For the upper bound this checks presence; its day is then pinned by the round trip
        // below.
        QCOMPARE(after.to().has_value(), filters.to.has_value());
        // Dates and service statuses come back unchanged.
        ScanFilters back = scanFiltersFromQuery(after, madrid);
        QCOMPARE(back.from, filters.from);
        QCOMPARE(back.to, filters.to);
        // Compared with the expected service name rather than with filters.status: idle and
        // cancelled are set in the filters but go out as no status, so they come back empty.
        QCOMPARE(back.status.has_value(), status.has_value());
    }

    void pageAndPageSize() {
        const AnalysisStateQuery query(3, 20, {"type:asc"}, std::nullopt, std::nullopt, "error");
        QCOMPARE(withPage(query, 7), AnalysisStateQuery(7, 20, {"type:asc"}, {}, {}, "error"));
        // A new page size also returns to page 1, since page 3 of 20 rows does not cover the same
        // rows as page 3 of 5.
        QCOMPARE(withPageSize(query, 5), AnalysisStateQuery(1, 5, {"type:asc"}, {}, {}, "error"));
        // Paging and sorting keep the filters; filtering does not.
        QVERIFY(withPage(query, 7).hasSameFilters(query));
        QVERIFY(withScanResultSort(query, std::nullopt).hasSameFilters(query));
        // Empty filters remove the "error" status that the query started with, so the two no
        // longer match.
        QVERIFY(!withScanFilters(query, ScanFilters{}, madrid).hasSameFilters(query));
    }

    void filterValues() {
        QVERIFY(!ScanFilters{}.isSet());
        // A single bound is enough for the filters to count as set. The extra parentheses keep the
        // commas inside the braces from splitting the macro's argument.
        QVERIFY((ScanFilters{std::nullopt, QDate(2025, 1, 1), std::nullopt}.isSet()));
        const ScanFilters set{QDate(2025, 1, 1), QDate(2025, 1, 31), ScanStatus::error};
        // copyWith replaces only what is given.
        QCOMPARE(set.copyWith(std::nullopt, std::nullopt), set);
        // An absent argument means "keep", so a date cannot be cleared through copyWith; here the
        // new from date replaces the old one while the end date and the status stay.
        QCOMPARE(set.copyWith(QDate(2025, 1, 2), std::nullopt),
                 (ScanFilters{QDate(2025, 1, 2), QDate(2025, 1, 31), ScanStatus::error}));
        // The leading empty option stands for no status filter. The rest are the four statuses
        // with a service name; idle and cancelled are not offered because a query could not carry
        // them.
        QCOMPARE(scanStatusFilterOptions(),
                 (QList<std::optional<ScanStatus>>{std::nullopt, ScanStatus::scanning,
                                                   ScanStatus::validating, ScanStatus::completed,
                                                   ScanStatus::error}));
    }

    // The first argument is the current bound and the second the clicked day. Clicking 5 May over
    // 4 May replaces the bound, and clicking 5 May again removes it, which makes the picker work
    // as a toggle.
    void pickingTheChosenDayClears() {
        const QDate day(2025, 5, 5);
        QCOMPARE(pickedDateBound(std::nullopt, day), day);
        QCOMPARE(pickedDateBound(QDate(2025, 5, 4), day), day);
        QCOMPARE(pickedDateBound(day, day), std::nullopt);
    }

    // --- table sort ------------------------------------------------------------------------

    void headerClicks_data() {
        QTest::addColumn<OptionalTableSort>("current");
        QTest::addColumn<int>("column");
        QTest::addColumn<OptionalTableSort>("expected");
        QTest::newRow("unsorted: ascending")
            << OptionalTableSort() << 2 << OptionalTableSort(AppDataTableSort{2, true});
        QTest::newRow("ascending: descending") << OptionalTableSort(AppDataTableSort{2, true}) << 2
                                               << OptionalTableSort(AppDataTableSort{2, false});
        QTest::newRow("descending: unsorted")
            << OptionalTableSort(AppDataTableSort{2, false}) << 2 << OptionalTableSort();
        // The direction belongs to the column: leaving column 2 while it is descending does not
        // carry over, and column 0 begins at ascending.
        QTest::newRow("another column starts ascending")
            << OptionalTableSort(AppDataTableSort{2, false}) << 0
            << OptionalTableSort(AppDataTableSort{0, true});
    }
    void headerClicks() {
        QFETCH(OptionalTableSort, current);
        QFETCH(int, column);
        QTEST(nextTableSort(current, column), "expected");
    }

    void threeClicksCycle() {
        OptionalTableSort sort;
        QStringList seen;
        for (int click = 0; click < 3; ++click) {
            // The result is fed back in as the current sort, so this checks that the steps join
            // into a loop ending unsorted, where the table above checks them one at a time.
            sort = nextTableSort(sort, 3);
            seen << (sort ? (sort->ascending ? "asc" : "desc") : "none");
        }
        QCOMPARE(seen, QStringList({"asc", "desc", "none"}));
    }

    void sortableColumns() {
        QList<bool> controlled;
        QList<bool> uncontrolled;
        for (int column = 0; column < scanResultColumnCount; ++column) {
            controlled << isScanResultColumnSortable(column, true);
            uncontrolled << isScanResultColumnSortable(column, false);
        }
        // Column 1, the frequency, is off when the owner does the sorting, because
        // toScanResultSortChange has nothing to report for it. When the list sorts its own rows,
        // the four columns can be used.
        QCOMPARE(controlled, QList<bool>({true, false, true, true}));
        QCOMPARE(uncontrolled, QList<bool>({true, true, true, true}));
        // Indexes run from 0 to 3, so 4 is past the end and must be refused even in the more
        // permissive mode.
        QVERIFY(!isScanResultColumnSortable(4, false));
    }

    void sortMapping_data() {
        QTest::addColumn<OptionalTableSort>("table");
        QTest::addColumn<ScanResultSortChange>("change");
        // An empty sort has two meanings, told apart by the report flag: here the user cleared the
        // sort and the owner must hear of it, while the frequency row below has nothing to pass
        // on.
        QTest::newRow("cleared reports none")
            << OptionalTableSort() << ScanResultSortChange{true, {}};
        QTest::newRow("type") << OptionalTableSort(AppDataTableSort{0, true})
                              << ScanResultSortChange{true,
                                                      sortBy(ScanResultSortField::type, true)};
        QTest::newRow("status") << OptionalTableSort(AppDataTableSort{2, false})
                                << ScanResultSortChange{true,
                                                        sortBy(ScanResultSortField::status, false)};
        QTest::newRow("date") << OptionalTableSort(AppDataTableSort{3, true})
                              << ScanResultSortChange{true,
                                                      sortBy(ScanResultSortField::endDate, true)};
        QTest::newRow("frequency is not reported")
            << OptionalTableSort(AppDataTableSort{1, true}) << ScanResultSortChange{false, {}};
    }
    void sortMapping() {
        QFETCH(OptionalTableSort, table);
        QFETCH(ScanResultSortChange, change);
        QCOMPARE(toScanResultSortChange(table), change);
        // The way back is checked for reported changes alone. For frequency the change holds no
        // sort, so column 1 could not be recovered from it.
        if (change.report) {
            QCOMPARE(toTableSort(change.sort), table);
        }
    }

    // --- cells -----------------------------------------------------------------------------

    void cells_data() {
        // These two enums are not among the meta-types declared at the top, so they travel as int
        // and are cast back in cells().
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("periodicity");
        QTest::addColumn<QString>("typeLabel");
        QTest::addColumn<QString>("frequencyLabel");
        QTest::newRow("manual") << int(AnalysisType::manual) << int(AnalysisPeriodicity::none)
                                << "Manual"
                                << "--";
        // The type wins over the periodicity: a manual row marked weekly still shows "--".
        QTest::newRow("manual ignores a periodicity")
            << int(AnalysisType::manual) << int(AnalysisPeriodicity::weekly) << "Manual"
            << "--";
        QTest::newRow("automatic without periodicity")
            << int(AnalysisType::automatic) << int(AnalysisPeriodicity::none) << "Automatic"
            << "--";
        QTest::newRow("daily") << int(AnalysisType::automatic) << int(AnalysisPeriodicity::daily)
                               << "Automatic"
                               << "Daily";
        QTest::newRow("weekly") << int(AnalysisType::automatic) << int(AnalysisPeriodicity::weekly)
                                << "Automatic"
                                << "Weekly";
        QTest::newRow("biweekly") << int(AnalysisType::automatic)
                                  << int(AnalysisPeriodicity::biweekly) << "Automatic"
                                  << "Biweekly";
        QTest::newRow("monthly") << int(AnalysisType::automatic)
                                 << int(AnalysisPeriodicity::monthly) << "Automatic"
                                 << "Monthly";
    }
    void cells() {
        QFETCH(int, type);
        QFETCH(int, periodicity);
        const QDateTime end = inMadrid(2025, 1, 1, 10, 0);
        // Start is 9:00 and end is 10:00, so the endDate check further down would fail if the
        // start were used for a completed row.
        const auto cells =
            scanResultCells(row("a", ScanStatus::validating, inMadrid(2025, 1, 1, 9, 0), end,
                                AnalysisType(type), AnalysisPeriodicity(periodicity)),
                            english);
        QTEST(cells.type, "typeLabel");
        QTEST(cells.frequency, "frequencyLabel");
        QCOMPARE(cells.status, ScanStatus::validating);
        QCOMPARE(cells.endDate, end);
    }

    // --- uncontrolled filter and sort ------------------------------------------------------

    void filterRows_data() {
        QTest::addColumn<ScanFilters>("filters");
        QTest::addColumn<QStringList>("kept");
        // Rows around 5 May 2025 in Madrid, and around the short day of 30 March 2025.
        QTest::newRow("nothing set keeps all")
            << ScanFilters{}
            << QStringList{"may4-late", "may5-midnight", "may5-late", "may6-midnight",
                           "mar30-late"};
        // Both bounds are inclusive as whole days: 5 May keeps its own midnight and 23:59:59.999,
        // while 4 May 23:59:59.999 and 6 May 00:00 fall outside.
        QTest::newRow("from = to = one day keeps that day")
            << ScanFilters{QDate(2025, 5, 5), QDate(2025, 5, 5), std::nullopt}
            << QStringList{"may5-midnight", "may5-late"};
        QTest::newRow("from only") << ScanFilters{QDate(2025, 5, 5), std::nullopt, std::nullopt}
                                   << QStringList{"may5-midnight", "may5-late", "may6-midnight"};
        QTest::newRow("to only") << ScanFilters{std::nullopt, QDate(2025, 5, 4), std::nullopt}
                                 << QStringList{"may4-late", "mar30-late"};
        QTest::newRow("status only") << ScanFilters{std::nullopt, std::nullopt, ScanStatus::error}
                                     << QStringList{"may5-late"};
        QTest::newRow("day and status")
            << ScanFilters{QDate(2025, 5, 5), QDate(2025, 5, 5), ScanStatus::completed}
            << QStringList{"may5-midnight"};
        // Clocks jump from 02:00 to 03:00 that night, so 23:30 is just 22.5 hours after the day's
        // midnight.
        QTest::newRow("a 23-hour day keeps its last half hour")
            << ScanFilters{QDate(2025, 3, 30), QDate(2025, 3, 30), std::nullopt}
            << QStringList{"mar30-late"};
        // Reversed bounds are not swapped; no day can satisfy both, so the result is empty.
        QTest::newRow("from after to keeps nothing")
            << ScanFilters{QDate(2025, 5, 6), QDate(2025, 5, 5), std::nullopt} << QStringList{};
    }
    void filterRows() {
        QFETCH(ScanFilters, filters);
        const QList<AgentAnalysisResult> rows{
            row("may4-late", ScanStatus::completed, inMadrid(2025, 5, 4, 23, 59, 59, 999)),
            row("may5-midnight", ScanStatus::completed, inMadrid(2025, 5, 5, 0, 0)),
            // Given in UTC: 21:59:59.999 UTC is 23:59:59.999 in Madrid.
            row("may5-late", ScanStatus::error,
                QDateTime(QDate(2025, 5, 5), QTime(21, 59, 59, 999), Qt::UTC)),
            row("may6-midnight", ScanStatus::completed, inMadrid(2025, 5, 6, 0, 0)),
            row("mar30-late", ScanStatus::completed, inMadrid(2025, 3, 30, 23, 30)),
        };
        // These rows have no completion, so the dates are matched against the start. Kept rows
        // stay in input order: "mar30-late" is the oldest yet comes last.
        QTEST(ids(filterScanResults(rows, filters, madrid)), "kept");
    }

    void sortRows_data() {
        QTest::addColumn<AppDataTableSort>("sort");
        QTest::addColumn<QStringList>("order");
        // "Automatic" sorts before "Manual". Rows with equal labels keep their input order, so
        // auto-weekly stays ahead of auto-daily; an unstable sort could break this row.
        QTest::newRow("type ascending by label")
            << AppDataTableSort{0, true}
            << QStringList{"auto-weekly", "auto-daily", "manual-a", "manual-b"};
        QTest::newRow("frequency ascending by label")
            << AppDataTableSort{1, true}
            << QStringList{"manual-a", "manual-b", "auto-daily", "auto-weekly"};
        // Alphabetical by status name, not by enum position: cancelled, completed, error,
        // scanning.
        QTest::newRow("status by name")
            << AppDataTableSort{2, true}
            << QStringList{"manual-b", "auto-daily", "auto-weekly", "manual-a"};
        QTest::newRow("status descending")
            << AppDataTableSort{2, false}
            << QStringList{"manual-a", "auto-weekly", "auto-daily", "manual-b"};
        // The keys are 1 January 01:00, 2 January, 3 January (a start, as manual-a has no
        // completion) and 4 January. Sorting by start alone would put auto-daily first, since it
        // began on 1 December.
        QTest::newRow("date: completion, else start")
            << AppDataTableSort{3, true}
            << QStringList{"auto-weekly", "manual-b", "manual-a", "auto-daily"};
        QTest::newRow("date descending")
            << AppDataTableSort{3, false}
            << QStringList{"auto-daily", "manual-a", "manual-b", "auto-weekly"};
        // Column 9 has no key, so the rows come back as given instead of failing.
        QTest::newRow("unknown column keeps the order")
            << AppDataTableSort{9, true}
            << QStringList{"manual-a", "auto-weekly", "manual-b", "auto-daily"};
    }
    void sortRows() {
        QFETCH(AppDataTableSort, sort);
        const QList<AgentAnalysisResult> rows{
            // Status names: scanning; error; cancelled; completed.
            row("manual-a", ScanStatus::scanning, inMadrid(2025, 1, 3, 0, 0)),
            row("auto-weekly", ScanStatus::error, inMadrid(2025, 1, 1, 0, 0),
                inMadrid(2025, 1, 1, 1, 0), AnalysisType::automatic, AnalysisPeriodicity::weekly),
            row("manual-b", ScanStatus::cancelled, inMadrid(2025, 1, 1, 0, 0),
                inMadrid(2025, 1, 2, 0, 0)),
            row("auto-daily", ScanStatus::completed, inMadrid(2024, 12, 1, 0, 0),
                inMadrid(2025, 1, 4, 0, 0), AnalysisType::automatic, AnalysisPeriodicity::daily),
        };
        QTEST(ids(sortScanResults(rows, sort, english)), "order");
    }

    void sortUsesTheShownLanguage() {
        // "Biweekly" < "Daily", but "A diario" < "Bisemanal".
        const ScanResultLabels spanish{"Manual",  "Automático", "--",     "A diario",
                                       "Semanal", "Bisemanal",  "Mensual"};
        // The rows share type, status and start, so the frequency label is what separates them.
        // The daily row is given first, so the English case has to move it.
        const QList<AgentAnalysisResult> rows{
            row("daily", ScanStatus::completed, inMadrid(2025, 1, 1, 0, 0), std::nullopt,
                AnalysisType::automatic, AnalysisPeriodicity::daily),
            row("biweekly", ScanStatus::completed, inMadrid(2025, 1, 1, 0, 0), std::nullopt,
                AnalysisType::automatic, AnalysisPeriodicity::biweekly),
        };
        QCOMPARE(ids(sortScanResults(rows, {1, true}, english)),
                 QStringList({"biweekly", "daily"}));
        QCOMPARE(ids(sortScanResults(rows, {1, true}, spanish)),
                 QStringList({"daily", "biweekly"}));
    }

    // --- what the list draws ---------------------------------------------------------------

    void listView_data() {
        QTest::addColumn<bool>("controlled");
        QTest::addColumn<bool>("hasRows");
        QTest::addColumn<ScanFilters>("filters");
        QTest::addColumn<bool>("refreshing");
        QTest::addColumn<ScanListBody>("body");
        QTest::addColumn<bool>("header");
        QTest::addColumn<int>("shown");
        const ScanFilters none;
        // Neither sample row has status error, so this filter empties an uncontrolled list, while
        // the completed filter below leaves one of the two rows.
        const ScanFilters errors{std::nullopt, std::nullopt, ScanStatus::error};
        const ScanFilters completed{std::nullopt, std::nullopt, ScanStatus::completed};
        QTest::newRow("controlled rows")
            << true << true << none << false << ScanListBody::rows << true << 2;
        QTest::newRow("controlled rows are shown as given, even if the filter disagrees")
            << true << true << errors << false << ScanListBody::rows << true << 2;
        QTest::newRow("nothing recorded: the first-analysis notice, no header")
            << true << false << none << false << ScanListBody::emptyNotice << false << 0;
        // Controlled rows arrive already filtered, so an empty list with a filter set may be the
        // filter's doing. The header stays so that the user can still change it.
        QTest::newRow("controlled filter without rows: filtered empty, header kept")
            << true << false << errors << false << ScanListBody::filteredEmpty << true << 0;
        QTest::newRow("refreshing without rows: spinner with header")
            << true << false << errors << true << ScanListBody::loading << true << 0;
        // Refreshing is decided before emptiness: without it the same input gives the
        // first-analysis notice and no header.
        QTest::newRow("refreshing with no filter still spins")
            << true << false << none << true << ScanListBody::loading << true << 0;
        QTest::newRow("uncontrolled filter keeps matching rows")
            << false << true << completed << false << ScanListBody::rows << true << 1;
        QTest::newRow("uncontrolled filter matching none: filtered empty")
            << false << true << errors << false << ScanListBody::filteredEmpty << true << 0;
        // Here the list does the filtering itself, so no rows on input means nothing was recorded
        // and the filter is not to blame. The same filter in controlled mode gives filteredEmpty
        // instead.
        QTest::newRow("uncontrolled, no rows at all: the notice, no header")
            << false << false << errors << false << ScanListBody::emptyNotice << false << 0;
    }
    void listView() {
        QFETCH(bool, controlled);
        QFETCH(bool, hasRows);
        QFETCH(ScanFilters, filters);
        QFETCH(bool, refreshing);
        ScanResultListInput input;
        if (hasRows) {
            input.rows = {row("a", ScanStatus::completed, inMadrid(2025, 1, 1, 0, 0)),
                          row("b", ScanStatus::cancelled, inMadrid(2025, 1, 2, 0, 0))};
        }
        input.filtersControlled = controlled;
        input.sortControlled = controlled;
        // The filter goes into the slot that the chosen mode reads and the other stays empty, so
        // reading the wrong one would change the outcome.
        if (controlled) {
            input.filters = filters;
        } else {
            input.localFilters = filters;
        }
        input.refreshing = refreshing;
        const auto view = scanResultListView(input, english, madrid);
        QTEST(view.body, "body");
        QTEST(view.showHeader, "header");
        QTEST(int(view.rows.size()), "shown");
        // The view hands back the filters in force, whichever slot they came from.
        QCOMPARE(view.filters, filters);
    }

    void listViewSortModes() {
        ScanResultListInput input;
        input.rows = {row("old", ScanStatus::completed, inMadrid(2025, 1, 1, 0, 0)),
                      row("new", ScanStatus::completed, inMadrid(2025, 2, 1, 0, 0))};
        // Date descending on rows given oldest first, so the local sort visibly swaps them, and
        // its loss in controlled mode shows as the original order.
        input.localSort = AppDataTableSort{3, false};
        // Uncontrolled: sorted here, carets from the local sort.
        auto view = scanResultListView(input, english, madrid);
        QCOMPARE(ids(view.rows), QStringList({"new", "old"}));
        QCOMPARE(view.tableSort, input.localSort);
        // Controlled: rows as given, carets from the owner's sort; the local state is ignored,
        // and so are local filters.
        input.sortControlled = true;
        input.filtersControlled = true;
        // This would remove both rows, as they are completed; their survival shows that local
        // filters have no effect once the owner controls them.
        input.localFilters = ScanFilters{std::nullopt, std::nullopt, ScanStatus::error};
        input.sort = sortBy(ScanResultSortField::type, false);
        view = scanResultListView(input, english, madrid);
        QCOMPARE(ids(view.rows), QStringList({"old", "new"}));
        // The owner's type sort maps to column 0. The local column 3 must not show through.
        QCOMPARE(view.tableSort, OptionalTableSort(AppDataTableSort{0, false}));
        // input.filters was left unset, so the view reports empty filters even though localFilters
        // holds a status.
        QCOMPARE(view.filters, ScanFilters{});
    }

    void advancedPanelDraft() {
        const ScanFilters applied{QDate(2025, 1, 1), std::nullopt, ScanStatus::error};
        AdvancedFilterDraft untouched(applied);
        QCOMPARE(untouched.draft(), applied);
        // An empty result means "nothing to apply" and differs from empty filters, which would
        // clear what is in force.
        QCOMPARE(untouched.accepted(), std::nullopt); // Accept without edits applies nothing

        AdvancedFilterDraft edited(applied);
        edited.setTo(QDate(2025, 1, 31));
        // Unlike copyWith, a setter given nothing clears the field, so the accepted filters below
        // have no status while the untouched from date is carried over.
        edited.setStatus(std::nullopt);
        QVERIFY(edited.isDirty());
        QCOMPARE(edited.accepted(),
                 std::optional(ScanFilters{QDate(2025, 1, 1), QDate(2025, 1, 31), std::nullopt}));

        // An edit back to the same value still counts as edited.
        AdvancedFilterDraft same(applied);
        // Being edited follows from calling a setter, not from comparing values, so accepted()
        // returns the unchanged filters instead of nothing.
        same.setFrom(QDate(2025, 1, 1));
        QCOMPARE(same.accepted(), std::optional(applied));

        QVERIFY(!AdvancedFilterDraft::reset().isSet());
    }
};

// Generates a main() that needs no display, as the tests call plain functions and build no
// widgets. The .moc include after it is required because the Q_OBJECT class is defined in this
// source file, and it must come after the class.
QTEST_GUILESS_MAIN(TestScanResultList)
#include "tst_scan_result_list.moc"
