// History queries and pages as the service sends them.

#include "ostrel_core/agent/analysis_state.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace ostrel;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Pins how history queries are turned into request text and how the service's replies become
// history rows. The query half checks encoding, day bounds and value semantics; the reply half
// feeds JSON text through parse() into fromJson or fromResponse and compares the fields, defaults
// and error messages that come out. Table-driven tests come in pairs: the slot ending in _data
// fills the rows and the slot of the same name runs once for each of them. Apart from the fixed
// time zone, the tests share no state, so their order does not matter.
Q_DECLARE_METATYPE(ScanStatus)

namespace {
// ordered_json keeps object keys in the order of the text. Text that is not valid JSON throws
// here, before the code under test is reached.
Json parse(const QByteArray& text) {
    return Json::parse(text.toStdString());
}
// The offset is given in seconds. A fixed offset has no daylight saving, so the expected UTC times
// hold on any machine and date.
const QTimeZone plusTwo(2 * 3600);
} // namespace

class TestAnalysisState : public QObject {
    Q_OBJECT

private slots:
    // These words go out in reports; itemStatus reads the same three back as scanning, validating
    // and error.
    void reportWireStrings() {
        QCOMPARE(toWireString(AnalysisStateReport::process), QString("process"));
        QCOMPARE(toWireString(AnalysisStateReport::validating), QString("validating"));
        QCOMPARE(toWireString(AnalysisStateReport::error), QString("error"));
    }

    void queryString_data() {
        QTest::addColumn<AnalysisStateQuery>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("defaults") << AnalysisStateQuery() << "page=1&pageSize=10";
        const QDateTime from(QDate(2026, 5, 5), QTime(10, 0), plusTwo);
        const QDateTime to(QDate(2026, 5, 6), QTime(1, 0), plusTwo);
        // Both bounds widen to whole days in the +2 zone. 10:00 on 5 May drops to midnight, which
        // is 22:00 UTC on 4 May; 01:00 on 6 May rises to 23:59:59.999, which is 21:59:59.999 UTC.
        // The parameter order is part of the expectation, with status ahead of the dates and one
        // sort parameter per entry.
        QTest::newRow("everything, in order, encoded")
            << AnalysisStateQuery(2, 20, {"startDate,desc", "id asc"}, from, to, "error")
            << "page=2&pageSize=20&sort=startDate%2Cdesc&sort=id%20asc&status=error"
               "&startDate=2026-05-04T22%3A00%3A00.000Z&endDate=2026-05-06T21%3A59%3A59.999Z";
        // The day is the calendar day in the zone, not in UTC.
        const QDateTime lateUtc(QDate(2026, 5, 4), QTime(23, 30), Qt::UTC);
        // 23:30 UTC on 4 May is already 01:30 on 5 May at +2, so the day starts at 22:00 UTC on 4
        // May. Taking the UTC day instead would give 22:00 on 3 May.
        QTest::newRow("from given in another zone")
            << AnalysisStateQuery(1, 10, {}, lateUtc, std::nullopt, std::nullopt)
            << "page=1&pageSize=10&startDate=2026-05-04T22%3A00%3A00.000Z";
        // Left raw, the & and = in the value would split it into extra parameters.
        QTest::newRow("status needing encoding")
            << AnalysisStateQuery(1, 5, {}, std::nullopt, std::nullopt, "a&b=c")
            << "page=1&pageSize=5&status=a%26b%3Dc";
    }
    void queryString() {
        QFETCH(AnalysisStateQuery, query);
        // The zone is passed in, so the result does not depend on the machine's own time zone.
        QTEST(query.toQueryString(plusTwo), "expected");
    }

    void queryValueSemantics() {
        const QDateTime day(QDate(2026, 1, 1), QTime(0, 0));
        const AnalysisStateQuery base(3, 25, {"a", "b"}, day, std::nullopt, "finalized");
        QCOMPARE(base, AnalysisStateQuery(3, 25, {"a", "b"}, day, std::nullopt, "finalized"));
        // Equal queries must hash alike, or a lookup in a hash keyed by query would miss.
        QCOMPARE(qHash(base), qHash(AnalysisStateQuery(3, 25, {"a", "b"}, day, {}, "finalized")));
        // Sort order counts: the first entry ranks before the second, so swapping them makes a
        // different query.
        QVERIFY(!(base == AnalysisStateQuery(3, 25, {"b", "a"}, day, {}, "finalized")));
        // The same date as an end bound rather than a start bound must not compare equal.
        QVERIFY(!(base == AnalysisStateQuery(3, 25, {"a", "b"}, {}, day, "finalized")));

        const auto paged = base.copyWith(4);
        QCOMPARE(paged.page(), 4);
        QCOMPARE(paged.pageSize(), 25);
        // Page 4 against page 3 still has the same filters, so paging alone does not count as a
        // filter change.
        QVERIFY(paged.hasSameFilters(base));
        // An omitted or nullopt argument keeps the old value, while an empty list is a real value
        // that clears the sort.
        QCOMPARE(base.copyWith(std::nullopt, 50, QStringList{}).sort(), QStringList());

        // New filters can make the old page number meaningless, so the page goes from 4 back to 1
        // while size and sort stay. Here nullopt clears a bound, unlike in copyWith: the start
        // date held by base is gone afterwards.
        const auto filtered = paged.withFilters(std::nullopt, day, "error");
        QCOMPARE(filtered.page(), 1);
        QCOMPARE(filtered.pageSize(), 25);
        QCOMPARE(filtered.sort(), QStringList({"a", "b"}));
        QCOMPARE(filtered.from(), std::nullopt);
        QCOMPARE(filtered.to(), day);
        QCOMPARE(filtered.status(), QString("error"));
        QVERIFY(!filtered.hasSameFilters(base));
    }

    void itemStatus_data() {
        QTest::addColumn<QString>("wire");
        QTest::addColumn<ScanStatus>("expected");
        QTest::newRow("finalized") << "finalized" << ScanStatus::completed;
        QTest::newRow("error") << "error" << ScanStatus::error;
        QTest::newRow("process") << "process" << ScanStatus::scanning;
        QTest::newRow("validating") << "validating" << ScanStatus::validating;
        QTest::newRow("cancelled") << "cancelled" << ScanStatus::cancelled;
        // Matching is by exact wire word. The spelling with one l, and the app's own name
        // "completed", both fall to idle.
        QTest::newRow("canceled is unknown here") << "canceled" << ScanStatus::idle;
        QTest::newRow("completed is unknown here") << "completed" << ScanStatus::idle;
    }
    void itemStatus() {
        QFETCH(QString, wire);
        AnalysisStateItem item;
        item.status = wire;
        QTEST(item.scanStatus(), "expected");
    }

    void itemToHistoryRow() {
        const auto item = AnalysisStateItem::fromJson(parse(R"({
            "id": 42, "status": "finalized", "type": "automatic",
            "startDate": "2026-03-01T10:00:00Z", "endDate": "2026-03-01T10:02:30.500Z"})"));
        // The numeric id 42 arrives as text.
        QCOMPARE(item.id, QString("42"));
        QCOMPARE(item.type, AnalysisType::automatic);
        QCOMPARE(item.start->timeSpec(), Qt::LocalTime);
        const auto row = item.toAgentAnalysisResult();
        QCOMPARE(row.analysisId, QString("42"));
        QCOMPARE(row.status, ScanStatus::completed);
        // QDateTime equality compares instants, so the local-time start matches this UTC value in
        // any zone.
        QCOMPARE(row.startedAt, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
        // From 10:00:00 to 10:02:30.500 is 150.5 seconds; the milliseconds must survive.
        QCOMPARE(row.duration, 150500ms);
        QCOMPARE(row.analysisType, AnalysisType::automatic);
        QVERIFY(!row.scanResult && !row.systemPosture && row.observables.totalCount() == 0);

        const QDateTime now(QDate(2026, 3, 2), QTime(8, 0));
        // Neither an empty date nor the word "soon" parses, so both ends stay unset. The row then
        // starts at the now passed in and lasts 0 ms, and a type that is not text reads as manual.
        const auto open = AnalysisStateItem::fromJson(
            parse(R"({"type": 1, "startDate": "", "endDate": "soon"})"));
        QCOMPARE(open.id, QString());
        QCOMPARE(open.type, AnalysisType::manual);
        QCOMPARE(open.start, std::nullopt);
        QCOMPARE(open.end, std::nullopt);
        const auto openRow = open.toAgentAnalysisResult(now);
        QCOMPARE(openRow.startedAt, now);
        QCOMPARE(openRow.duration, 0ms);
    }

    void page_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("totalPages");
        QTest::newRow("all given")
            << QByteArray(R"({"result":{"list":[{"id":"a"},{"id":"b"}],)"
                          R"("page":2,"pageSize":2,"total":9,"totalPages":5}})")
            << 2 << 2 << 2 << 9 << 5;
        // With only a list given, its length of 3 serves as both page size and total, and the page
        // and page count are 1.
        QTest::newRow("defaults from the list")
            << QByteArray(R"({"result":{"list":[{"id":"a"},{"id":"b"},{"id":"c"}]}})") << 3 << 1
            << 3 << 3 << 1;
        // The page size follows the empty list to 0, while the total is read from its text. The
        // page count stays 1 and is not worked out from the total.
        QTest::newRow("total as text, empty list")
            << QByteArray(R"({"result":{"list":[],"total":"7"}})") << 0 << 1 << 0 << 7 << 1;
        // 20.9 is cut to 20, not rounded to 21. The word "two" and the null total use the same
        // fallbacks as missing values: page 1 and the list length 1.
        QTest::newRow("numbers truncated, junk falls back")
            << QByteArray(R"({"result":{"list":[{}],"page":"two","pageSize":20.9,)"
                          R"("total":null,"totalPages":"3"}})")
            << 1 << 1 << 20 << 1 << 3;
    }
    void page() {
        QFETCH(QByteArray, reply);
        const auto p = AnalysisStatePage::fromResponse(parse(reply));
        QTEST(int(p.items.size()), "items");
        QTEST(p.page, "page");
        QTEST(p.pageSize, "pageSize");
        QTEST(p.total, "total");
        QTEST(p.totalPages, "totalPages");
        // Each item must yield one history row, even an item built from an empty object.
        QCOMPARE(p.asAnalysisResults().size(), p.items.size());
    }

    void malformedPage_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("no result")
            << QByteArray(R"({"list":[]})") << "GET /analysis-state returned no result object";
        QTest::newRow("result not an object")
            << QByteArray(R"({"result":[]})") << "GET /analysis-state returned no result object";
        QTest::newRow("reply not an object")
            << QByteArray(R"([1])") << "GET /analysis-state returned no result object";
        QTest::newRow("list missing")
            << QByteArray(R"({"result":{}})") << "GET /analysis-state result.list is not an array";
        // One bad entry rejects the whole page instead of being skipped, even though the entry
        // before it is good.
        QTest::newRow("bad entry") << QByteArray(R"({"result":{"list":[{"id":"a"},"b"]}})")
                                   << "GET /analysis-state contains a malformed list item";
    }
    void malformedPage() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        try {
            AnalysisStatePage::fromResponse(parse(reply));
            // QFAIL marks the test failed and leaves it, so a reply accepted by mistake cannot
            // pass silently.
            QFAIL("expected a format error");
        } catch (const AnalysisStateFormatError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
    }

    // The empty page counts as one page of size 10, so a pager has a valid page 1 of 1 to show.
    void emptyPage() {
        const auto p = AnalysisStatePage::empty();
        QVERIFY(p.items.isEmpty());
        QCOMPARE(p.page, 1);
        QCOMPARE(p.pageSize, 10);
        QCOMPARE(p.total, 0);
        QCOMPARE(p.totalPages, 1);
    }
};

// The guiless main needs no display. The moc include below it is required because the Q_OBJECT
// class lives in a .cpp file.
QTEST_GUILESS_MAIN(TestAnalysisState)
#include "tst_analysis_state.moc"
