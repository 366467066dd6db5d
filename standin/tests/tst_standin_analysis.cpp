// Analysis states, the paged history with its filters and sorts, the agent's device-analysis
// call, and recurring schedules with their next run times.

#include "standin/src/schedule_time.h"
#include "standin/tests/standin_client.h"

using standintest::Response;
using standintest::Standin;

namespace {

// Builds the body for an analysis-state call. The type falls back to manual, so only the
// scheduled-run test has to name another one.
QJsonObject report(const QString& id, const QString& status, const QString& type = "manual") {
    return {{"id", id}, {"status", status}, {"type", type}};
}

// Pulls the id of each row out of a history page in the order the service sent them, so comparing
// the list checks sorting as well as membership. A response without a list gives an empty result,
// the same as a page with no rows.
QStringList ids(const Response& page) {
    QStringList out;
    for (const QJsonValue& row : page.result()["list"].toArray()) {
        out.append(row["id"].toString());
    }
    return out;
}

// Trades an access token for a scope token. The service hands it back as a cookie, not in the
// body, so callers must put it into a Cookie header themselves before using the scoped tree.
QString scopeTokenFor(Standin& s, const QString& access) {
    return s.post("/api/v1/auth/scoped-token/create/ANALYSIS", {}, access).cookie("scope_token");
}

} // namespace

// Drives the service through its HTTP interface, except for nextRunTimes, which calls the schedule
// arithmetic directly. Each test that needs a service builds its own Standin, so rows stored by
// one test or data row are not seen by the next. Time is simulated: tests move it with advance()
// or by setting now, and sessions, validation and due schedules follow that clock. Qt Test pairs
// each _data slot with the slot of the same name and runs the latter once per row.
class StandinAnalysisTest : public QObject {
    Q_OBJECT

private slots:
    // Only an analysis whose result arrived is finalized; one the agent never delivered stays
    // validating instead of showing as completed with no data.
    void reportedAnalysisBecomesFinalizedAfterValidation_data() {
        QTest::addColumn<bool>("resultArrived");
        QTest::newRow("result arrived") << true;
        QTest::newRow("no result") << false;
    }
    void reportedAnalysisBecomesFinalizedAfterValidation() {
        QFETCH(bool, resultArrived);
        ostrel::standin::Options options;
        // Fixes the delay so that the 59 and 1 second steps below land on either side of it.
        options.validationDelaySec = 60;
        Standin s(options);
        const QString token = s.loginAna();
        QCOMPARE(s.post("/api/v1/analysis-state", report("run-1", "process"), token).status, 200);
        // The result is filed while the analysis is still in process. Filing it does not change
        // the state by itself: the query that follows finds run-1 under process in both rows.
        if (resultArrived) {
            const QJsonObject body{{"analysis_id", "run-1"},
                                   {"device_id", "ana-laptop"},
                                   {"result", QJsonObject{{"status", "completed"}}}};
            QCOMPARE(s.post("/api/v1/device-analysis", body, token).status, 200);
        }
        Response page = s.get("/api/v1/analysis-state?page=1&pageSize=1&status=process", token);
        QCOMPARE(ids(page), QStringList{"run-1"});
        // The end date stays null while the analysis runs and is filled in by the validating
        // report below.
        QVERIFY(page.result()["list"][0]["endDate"].isNull());

        // Entering validating stamps the end date and starts the 60 second wait.
        QCOMPARE(s.post("/api/v1/analysis-state", report("run-1", "validating"), token).status,
                 200);
        page = s.get("/api/v1/analysis-state?page=1&pageSize=1&status=validating", token);
        QCOMPARE(page.result()["total"].toInt(), 1);
        QVERIFY(!page.result()["list"][0]["endDate"].toString().isEmpty());

        // At 59 of 60 seconds the analysis must still be validating. One more second reaches the
        // delay exactly, and that is already enough to finalize it, so the limit is inclusive.
        s.advance(59);
        QCOMPARE(s.get("/api/v1/analysis-state?status=validating", token).result()["total"].toInt(),
                 1);
        s.advance(1);
        if (!resultArrived) {
            // 3660 seconds after the validating report, far beyond the delay, a missing result
            // must still hold the analysis back. Waiting alone never finalizes it.
            s.advance(3600);
            const QString later = s.loginAna(); // the first session has expired by now
            QCOMPARE(
                s.get("/api/v1/analysis-state?status=validating", later).result()["total"].toInt(),
                1);
            // The large page keeps run-1 from going unnoticed on a later page among the seeded
            // rows.
            QVERIFY(!ids(s.get("/api/v1/analysis-state?status=finalized&pageSize=100", later))
                         .contains("run-1"));
            // What follows holds only when the result arrived.
            return;
        }
        QCOMPARE(s.get("/api/v1/analysis-state?status=validating", token).result()["total"].toInt(),
                 0);
        // The seeded analyses started days ago, so sorting by start date, newest first, puts run-1
        // in the first row.
        const QJsonObject row =
            s.get("/api/v1/analysis-state?status=finalized&sort=startDate:desc", token)
                .result()["list"][0]
                .toObject();
        QCOMPARE(row["id"].toString(), QStringLiteral("run-1"));
        // A finalized analysis cannot be reopened.
        QCOMPARE(s.post("/api/v1/analysis-state", report("run-1", "process"), token).status, 409);
    }

    // Bodies are raw bytes because the malformed row could not be written as a QJsonObject. A bad
    // value gives 400, while a well-formed report for an id held by someone else gives 409.
    void reportRejectsBadInput_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("no id") << QByteArray("{\"status\":\"process\",\"type\":\"manual\"}") << 400;
        QTest::newRow("unknown status")
            << QByteArray("{\"id\":\"a\",\"status\":\"done\",\"type\":\"manual\"}") << 400;
        // This body has no type either, but the last row shows that a missing type is accepted, so
        // the 400 comes from the status. Clients may report process, validating or error, but
        // finalized is reached only through the validation delay.
        QTest::newRow("finalized is the service's")
            << QByteArray("{\"id\":\"a\",\"status\":\"finalized\"}") << 400;
        QTest::newRow("unknown type")
            << QByteArray("{\"id\":\"a\",\"status\":\"error\",\"type\":\"cron\"}") << 400;
        QTest::newRow("malformed") << QByteArray("{\"id\":") << 400;
        // The id belongs to an analysis seeded for a different account. The rest of the body is
        // valid, so ownership alone decides the answer.
        QTest::newRow("id of another account")
            << QByteArray("{\"id\":\"6a1f0e93-27c4-4d0b-8f15-c3d9a8e4b2f1\",\"status\":\"error\"}")
            << 409;
        QTest::newRow("type defaults to manual")
            << QByteArray("{\"id\":\"a\",\"status\":\"error\"}") << 200;
    }
    void reportRejectsBadInput() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        Standin s;
        const QString token = s.loginAna();
        // Taken after the login, so the comparison below covers the report call and nothing else.
        const QByteArray before = s.stateFile();
        // Uses send() rather than post() so the bytes reach the service exactly as the row gives
        // them.
        const Response r = s.send({"POST", "/api/v1/analysis-state", body, token});
        QCOMPARE(r.status, status);
        if (status >= 400) {
            QVERIFY(!r.message().isEmpty());
            QCOMPARE(s.stateFile(), before); // nothing half-stored
        }
        // Without a token the answer is 401 for each row, the malformed and the valid ones alike,
        // so authentication has to come before any look at the body.
        QCOMPARE(s.send({"POST", "/api/v1/analysis-state", body}).status, 401);
    }

    // The total counts the rows that match the filters, not those on the page. The page count is
    // that total divided by the page size, rounded up, and never below 1: 4 rows at 3 per page
    // make 2 pages, and 0 rows still make 1.
    void historyPagesFiltersAndSorts_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("totalPages");
        // Seed for Ana, newest first: c04 (1 day ago), c03 (5, automatic), c02 (8, error), c01
        // (12).
        const QString c = "0d7c2a51-4b1e-4f3a-9c61-2b8e5f0a1c0";
        QTest::newRow("default order is newest first")
            << "page=1&pageSize=10" << QStringList{c + "4", c + "3", c + "2", c + "1"} << 4 << 1;
        // Page 1 takes c04, c03 and c02, which leaves c01 alone on page 2.
        QTest::newRow("second page") << "page=2&pageSize=3" << QStringList{c + "1"} << 4 << 2;
        // Asking beyond the last page is not an error. The list is empty, but total and page count
        // still describe the whole match.
        QTest::newRow("past the end") << "page=3&pageSize=3" << QStringList{} << 4 << 2;
        QTest::newRow("status filter") << "status=error" << QStringList{c + "2"} << 1 << 1;
        QTest::newRow("end date ascending")
            << "sort=endDate:asc" << QStringList{c + "1", c + "2", c + "3", c + "4"} << 4 << 1;
        // Repeated sort keys apply in the order given. Descending type puts manual before
        // automatic, so c03 goes last although it is the second newest, and the end date then
        // orders the three manual rows.
        QTest::newRow("type then date")
            << "sort=type:desc&sort=endDate:desc" << QStringList{c + "4", c + "2", c + "1", c + "3"}
            << 4 << 1;
        // The error row sorts first. The other three follow newest first, as in the default order.
        QTest::newRow("status ascending")
            << "sort=status:asc" << QStringList{c + "2", c + "4", c + "3", c + "1"} << 4 << 1;
        // Six days back lies between c03 at 5 days and c02 at 8, so the two newer rows remain. The
        // next row cuts in the same gap from the other side.
        QTest::newRow("from a day") << "startDate=@-6" << QStringList{c + "4", c + "3"} << 2 << 1;
        QTest::newRow("up to a day") << "endDate=@-7" << QStringList{c + "2", c + "1"} << 2 << 1;
        // Both bounds apply together: 9 to 4 days ago keeps c02 at 8 and c03 at 5, and drops c04
        // at 1 and c01 at 12.
        QTest::newRow("window") << "startDate=@-9&endDate=@-4" << QStringList{c + "3", c + "2"} << 2
                                << 1;
        QTest::newRow("nothing matches") << "status=validating" << QStringList{} << 0 << 1;
    }
    void historyPagesFiltersAndSorts() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QFETCH(int, total);
        QFETCH(int, totalPages);
        Standin s;
        // "@-N" stands for the instant N days before now, written as the app writes it.
        static const QRegularExpression relative(QStringLiteral("@(-\\d+)"));
        QString resolved = query;
        // Searches again from the start after each replacement, because the inserted date is
        // longer than the marker and shifts later offsets. The loop ends because an encoded date
        // holds no @ sign. The window row goes round twice: @-9 becomes now minus 9 days, then @-4
        // becomes now minus 4.
        for (auto m = relative.match(resolved); m.hasMatch(); m = relative.match(resolved)) {
            const QString at = s.now.addDays(m.captured(1).toInt()).toString(Qt::ISODateWithMs);
            // Encoding keeps the colons of the time from appearing raw in the query string.
            resolved.replace(m.capturedStart(), m.capturedLength(), QUrl::toPercentEncoding(at));
        }
        const Response r = s.get("/api/v1/analysis-state?" + resolved, s.loginAna());
        QCOMPARE(r.status, 200);
        // Compares order as well as content, which is what the sort rows depend on.
        QCOMPARE(ids(r), expected);
        QCOMPARE(r.result()["total"].toInt(), total);
        QCOMPARE(r.result()["totalPages"].toInt(), totalPages);
    }

    // Each query has one fault, and the service must refuse it with a message rather than ignore
    // the parameter or fall back to a default. A sort key needs both a known field and a
    // direction: type:desc is accepted in the test above, bare type is not.
    void historyRejectsBadQueries_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("page 0") << "page=0";
        QTest::newRow("page text") << "page=two";
        QTest::newRow("page size too big") << "pageSize=500";
        QTest::newRow("unknown sort field") << "sort=name:asc";
        QTest::newRow("sort without direction") << "sort=type";
        QTest::newRow("unknown status") << "status=done";
        QTest::newRow("bad date") << "startDate=yesterday";
    }
    void historyRejectsBadQueries() {
        QFETCH(QString, query);
        Standin s;
        const Response r = s.get("/api/v1/analysis-state?" + query, s.loginAna());
        QCOMPARE(r.status, 400);
        QVERIFY(!r.message().isEmpty());
    }

    void historyIsPerAccount() {
        Standin s;
        // Four is the number of rows seeded for Ana. The seed also holds an analysis of another
        // account, the one behind the 409 rows, and it would raise this total if accounts were
        // mixed.
        QCOMPARE(s.get("/api/v1/analysis-state", s.loginAna()).result()["total"].toInt(), 4);
        QCOMPARE(s.get("/api/v1/analysis-state").status, 401);
    }

    // Walks the usual order of a run: report process, file the device result, report validating,
    // then read the row back. The row must combine the fields of the result with those the service
    // keeps itself.
    void deviceAnalysisMergesIntoTheHistoryRow() {
        Standin s;
        const QString token = s.loginAna();
        s.post("/api/v1/analysis-state", report("run-7", "process"), token);
        // The id and status here clash with the row's own fields, which must win: the row keeps
        // run-7 and shows validating, not completed. Fields that do not clash, such as
        // observables, are carried over.
        const QJsonObject result{{"analysis_id", "run-7"},
                                 {"status", "completed"},
                                 {"id", "agent-must-not-override"},
                                 {"observables", QJsonArray{QJsonObject{{"path", "/tmp/x"}}}}};
        const Response stored = s.post(
            "/api/v1/device-analysis",
            {{"analysis_id", "run-7"}, {"device_id", "ana-laptop"}, {"result", result}}, token);
        QCOMPARE(stored.status, 200);
        // A later state report must not wipe the stored result, so the observables are checked
        // only after this call.
        s.post("/api/v1/analysis-state", report("run-7", "validating"), token);
        const QJsonObject row =
            s.get("/api/v1/analysis-state?status=validating", token).result()["list"][0].toObject();
        QCOMPARE(row["id"].toString(), QStringLiteral("run-7"));
        QCOMPARE(row["status"].toString(), QStringLiteral("validating"));
        // The device comes from device_id in the envelope around the result, and appears in the
        // row under a different key, deviceId.
        QCOMPARE(row["deviceId"].toString(), QStringLiteral("ana-laptop"));
        QCOMPARE(row["observables"].toArray().size(), 1);
        QCOMPARE(row["analysis_id"].toString(), QStringLiteral("run-7"));
    }

    // The scoped tree mirrors the analysis endpoints for a run that holds a scope token instead of
    // a signed-in session. The analysis is filed, completed and read back through it.
    void scheduledRunFilesThroughTheScopedTree() {
        Standin s;
        const QString scope = scopeTokenFor(s, s.loginAna());
        const QByteArray cookie = "scope_token=" + scope.toLatin1();
        const QString base = "/api/v1/scoped-analysis";
        // This call sends the scope token both as the request's token and as the cookie. The two
        // calls after it send the cookie alone, which must be enough.
        QCOMPARE(s.send({"POST", base + "/analysis-state",
                         QJsonDocument(report("auto-1", "process", "automatic")).toJson(), scope,
                         cookie})
                     .status,
                 200);
        const QJsonObject body{{"analysis_id", "auto-1"},
                               {"device_id", "ana-laptop"},
                               {"result", QJsonObject{{"status", "completed"}}}};
        QCOMPARE(
            s.send({"POST", base + "/device-analysis", QJsonDocument(body).toJson(), {}, cookie})
                .status,
            200);
        const Response page =
            s.send({"GET", base + "/analysis-state?status=process", {}, {}, cookie});
        QCOMPARE(page.status, 200);
        // Confirms that the automatic type given in the report is kept and not replaced by the
        // manual default.
        QCOMPARE(page.result()["list"][0]["type"].toString(), QStringLiteral("automatic"));
        // The agent of a signed-in run can file as well; a stranger cannot.
        QCOMPARE(
            s.send({"POST", "/api/v1/device-analysis", QJsonDocument(body).toJson(), s.loginAna()})
                .status,
            200);
        QCOMPARE(s.send({"POST", base + "/device-analysis", QJsonDocument(body).toJson()}).status,
                 401);
    }

    // Both ids are required and the result has to be an object. Someone else's analysis gives 409,
    // as it does when reporting a state.
    void deviceAnalysisRejectsBadInput_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        const QJsonObject result{{"status", "completed"}};
        QTest::newRow("no analysis id")
            << QJsonObject{{"device_id", "d"}, {"result", result}} << 400;
        QTest::newRow("no device") << QJsonObject{{"analysis_id", "a"}, {"result", result}} << 400;
        QTest::newRow("result not an object")
            << QJsonObject{{"analysis_id", "a"}, {"device_id", "d"}, {"result", "ok"}} << 400;
        QTest::newRow("another account's analysis")
            << QJsonObject{{"analysis_id", "6a1f0e93-27c4-4d0b-8f15-c3d9a8e4b2f1"},
                           {"device_id", "d"},
                           {"result", result}}
            << 409;
    }
    void deviceAnalysisRejectsBadInput() {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        Standin s;
        QCOMPARE(s.post("/api/v1/device-analysis", body, s.loginAna()).status, status);
    }

    // ---- schedules ----

    void nextRunTimes_data() {
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("weekday");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("created");  // UTC
        QTest::addColumn<QString>("after");    // UTC
        QTest::addColumn<QString>("expected"); // UTC
        // 2026-03-27 is a Friday; Madrid moves to summer time on Sunday 2026-03-29.
        QTest::newRow("daily, later today") << "daily"
                                            << "18:00" << 0 << "Europe/Madrid"
                                            << "2026-03-27T08:00:00Z"
                                            << "2026-03-27T08:00:00Z"
                                            << "2026-03-27T17:00:00Z";
        // 06:00 in Madrid is 05:00 UTC in winter, already gone at 08:00 UTC, so the run moves to
        // the next day.
        QTest::newRow("daily, passed today") << "daily"
                                             << "06:00" << 0 << "Europe/Madrid"
                                             << "2026-03-27T08:00:00Z"
                                             << "2026-03-27T08:00:00Z"
                                             << "2026-03-28T05:00:00Z";
        // The search starts at 10:00 local time, past the 09:00 run. The next day is on summer
        // time, where 09:00 local is 07:00 UTC instead of 08:00. Adding 24 hours to the previous
        // run would come out an hour late.
        QTest::newRow("daily across the clock change") << "daily"
                                                       << "09:00" << 0 << "Europe/Madrid"
                                                       << "2026-03-28T09:00:00Z"
                                                       << "2026-03-28T09:00:00Z"
                                                       << "2026-03-29T07:00:00Z";
        // 22:30 UTC on the 27th is already 07:30 on the 28th in Tokyo. The next 08:00 there is
        // half an hour away, at 23:00 UTC on the 27th.
        QTest::newRow("local date differs from UTC date") << "daily"
                                                          << "08:00" << 0 << "Asia/Tokyo"
                                                          << "2026-03-27T22:30:00Z"
                                                          << "2026-03-27T22:30:00Z"
                                                          << "2026-03-27T23:00:00Z";
        // The Monday falls after the clock change, so 09:30 local is 07:30 UTC.
        QTest::newRow("weekly on Monday") << "weekly"
                                          << "09:30" << 1 << "Europe/Madrid"
                                          << "2026-03-27T08:00:00Z"
                                          << "2026-03-27T08:00:00Z"
                                          << "2026-03-30T07:30:00Z";
        // 07:00 on this Friday was 06:00 UTC, two hours before the search starts. The run waits
        // for the following Friday, by then at 05:00 UTC because of summer time.
        QTest::newRow("weekly, today but passed") << "weekly"
                                                  << "07:00" << 5 << "Europe/Madrid"
                                                  << "2026-03-27T08:00:00Z"
                                                  << "2026-03-27T08:00:00Z"
                                                  << "2026-04-03T05:00:00Z";
        // The first run after creation is Monday 30 March, and the fortnight is counted from
        // there. Searching from the 31st must give 13 April. Counting from the search moment would
        // wrongly allow 6 April.
        QTest::newRow("biweekly keeps its fortnight") << "biweekly"
                                                      << "09:30" << 1 << "Europe/Madrid"
                                                      << "2026-03-27T08:00:00Z"
                                                      << "2026-03-31T08:00:00Z"
                                                      << "2026-04-13T07:30:00Z";
        // At 10:00 the 20:00 run of the same day is still ahead, so the creation day itself
        // counts.
        QTest::newRow("monthly on the creation day") << "monthly"
                                                     << "20:00" << 0 << "UTC"
                                                     << "2026-01-31T10:00:00Z"
                                                     << "2026-01-31T10:00:00Z"
                                                     << "2026-01-31T20:00:00Z";
        // The January run has passed, and February 2026 has no 31st, so its last day is used.
        QTest::newRow("monthly clamps to short months") << "monthly"
                                                        << "20:00" << 0 << "UTC"
                                                        << "2026-01-31T10:00:00Z"
                                                        << "2026-01-31T21:00:00Z"
                                                        << "2026-02-28T20:00:00Z";
        // The day comes from the creation date, not from the previous run. Otherwise the clamp to
        // 28 February would stick, and March would run on the 28th instead of the 31st.
        QTest::newRow("monthly back to the day") << "monthly"
                                                 << "20:00" << 0 << "UTC"
                                                 << "2026-01-31T10:00:00Z"
                                                 << "2026-02-28T21:00:00Z"
                                                 << "2026-03-31T20:00:00Z";
    }
    void nextRunTimes() {
        using namespace ostrel::standin;
        QFETCH(QString, frequency);
        QFETCH(QString, time);
        QFETCH(int, weekday);
        QFETCH(QString, zone);
        QFETCH(QString, created);
        QFETCH(QString, after);
        QFETCH(QString, expected);
        // The parsed frequency is dereferenced unchecked, so rows must use names that
        // parseFrequency knows. The creation time goes into the rule because the fortnight and the
        // day of the month are counted from it.
        const ScheduleRule rule =
            makeRule(*parseFrequency(frequency), QTime::fromString(time, "HH:mm"), weekday,
                     QTimeZone(zone.toUtf8()), QDateTime::fromString(created, Qt::ISODate));
        // QDateTime equality compares instants, so the result may be expressed in the rule's zone
        // and still match the UTC value.
        QCOMPARE(nextRunAfter(rule, QDateTime::fromString(after, Qt::ISODate)),
                 QDateTime::fromString(expected, Qt::ISODate));
    }

    // Follows one schedule from creation through change, falling due and execution to deletion,
    // with a second schedule beside it to show that neither disturbs the other.
    void scheduleLifecycle() {
        Standin s;
        // Set before the login, since session lifetimes run on this clock. The date is the Friday
        // before Madrid's clock change, which makes the expected run times below fixed values.
        s.now = QDateTime::fromString("2026-03-27T08:00:00Z", Qt::ISODate);
        QString token = s.loginAna();
        // The hour has a single digit and must come back padded as 09:30. The space in the device
        // name checks that query strings are decoded, written as + in one call and as %20 in
        // another.
        const QJsonObject weekly{{"deviceId", "ana laptop"},
                                 {"frequency", "weekly"},
                                 {"timeOfDay", "9:30"},
                                 {"weekday", 1},
                                 {"timezone", "Europe/Madrid"}};
        const Response created = s.post("/api/v1/scheduled-analysis", weekly, token);
        QCOMPARE(created.status, 201);
        const QString id = created.object()["id"].toString();
        QCOMPARE(created.object()["timeOfDay"].toString(), QStringLiteral("09:30"));
        QCOMPARE(created.object()["status"].toString(), QStringLiteral("scheduled"));
        QCOMPARE(created.object()["nextRunAt"].toString(),
                 QStringLiteral("2026-03-30T07:30:00.000Z"));

        // Asking again for the same device and frequency changes that schedule, same id.
        QJsonObject moved = weekly;
        // Wednesday 1 April at 09:30 in Madrid, or 07:30 UTC, becomes the next run.
        moved["weekday"] = 3;
        // A new schedule answers 201 and a changed one 200, so the status tells the two cases
        // apart.
        const Response changed = s.post("/api/v1/scheduled-analysis", moved, token);
        QCOMPARE(changed.status, 200);
        QCOMPARE(changed.object()["id"].toString(), id);
        QCOMPARE(changed.object()["weekday"].toInt(), 3);
        // Differs in device and frequency, so it is stored beside the weekly one, making two
        // schedules and not three. It also shows that weekday and timezone may be left out.
        const QJsonObject daily{
            {"deviceId", "ana desktop"}, {"frequency", "daily"}, {"timeOfDay", "22:00"}};
        QCOMPARE(s.post("/api/v1/scheduled-analysis", daily, token).status, 201);
        QCOMPARE(s.get("/api/v1/scheduled-analysis", token).array().size(), 2);

        // Not due yet; then due; marking it executed moves it a week on.
        QCOMPARE(
            s.get("/api/v1/scheduled-analysis/pending?deviceId=ana+laptop", token).array().size(),
            0);
        // Half an hour after the moved run at 07:30 UTC. The jump of several days outlives the
        // session, hence the new login.
        s.now = QDateTime::fromString("2026-04-01T08:00:00Z", Qt::ISODate);
        token = s.loginAna();
        const QJsonArray due =
            s.get("/api/v1/scheduled-analysis/pending?deviceId=ana+laptop", token).array();
        QCOMPARE(due.size(), 1);
        QCOMPARE(due[0]["status"].toString(), QStringLiteral("ready"));
        // Pending schedules are listed per device, so another device does not see this one.
        QCOMPARE(s.get("/api/v1/scheduled-analysis/pending?deviceId=other", token).array().size(),
                 0);

        const QString executed = "/api/v1/scheduled-analysis/" + id + "/executed?deviceId=";
        // Only the schedule's own device may mark it executed. The refusal leaves it due, and the
        // next call with the right device succeeds.
        QCOMPARE(s.post(executed + "other", {}, token).status, 409);
        const Response done = s.post(executed + "ana%20laptop", {}, token);
        QCOMPARE(done.status, 200);
        // One week after 1 April at the same local time. Both dates are in summer time, so the UTC
        // time stays at 07:30.
        QCOMPARE(done.object()["nextRunAt"].toString(), QStringLiteral("2026-04-08T07:30:00.000Z"));
        QCOMPARE(done.object()["status"].toString(), QStringLiteral("scheduled"));
        QVERIFY(!done.object()["lastExecutedAt"].toString().isEmpty());

        // The second delete finds nothing and gives 404. The daily schedule must be the one left
        // over.
        QCOMPARE(s.del("/api/v1/scheduled-analysis/" + id, token).status, 200);
        QCOMPARE(s.del("/api/v1/scheduled-analysis/" + id, token).status, 404);
        QCOMPARE(s.get("/api/v1/scheduled-analysis", token).array().size(), 1);
    }

    // After creating the schedule and fetching a scope token, the signed-in session is not used
    // again: listing, finding due runs and marking them executed go through the scope cookie
    // alone.
    void closedAppRunSeesItsSchedules() {
        Standin s;
        const QString token = s.loginAna();
        const Response created = s.post(
            "/api/v1/scheduled-analysis",
            {{"deviceId", "ana-laptop"}, {"frequency", "daily"}, {"timeOfDay", "10:00"}}, token);
        const QString id = created.object()["id"].toString();
        const QByteArray cookie = "scope_token=" + scopeTokenFor(s, token).toLatin1();
        const QString base = "/api/v1/scoped-analysis/scheduled-analysis";
        QCOMPARE(s.send({"GET", base, {}, {}, cookie}).array().size(), 1);
        // A daily run comes round at least once in 25 hours, so one is due whatever the starting
        // time. The cookie must still be accepted after this wait, although an access session ends
        // much sooner.
        s.advance(25 * 3600);
        QCOMPARE(
            s.send({"GET", base + "/pending?deviceId=ana-laptop", {}, {}, cookie}).array().size(),
            1);
        QCOMPARE(
            s.send({"POST", base + "/" + id + "/executed?deviceId=ana-laptop", "{}", {}, cookie})
                .status,
            200);
        // Marking the run executed moved it on to its next time, so it is no longer pending.
        QCOMPARE(
            s.send({"GET", base + "/pending?deviceId=ana-laptop", {}, {}, cookie}).array().size(),
            0);
        // Deleting stays with the signed-in app.
        QCOMPARE(s.send({"DELETE", base + "/" + id, {}, {}, cookie}).status, 404);
    }

    // Each row changes one field of an otherwise valid body, so a 400 can only come from that
    // field.
    void scheduleRejectsBadInput_data() {
        QTest::addColumn<QJsonObject>("patch");
        QTest::newRow("no device") << QJsonObject{{"deviceId", ""}};
        QTest::newRow("unknown frequency") << QJsonObject{{"frequency", "hourly"}};
        QTest::newRow("hour 24") << QJsonObject{{"timeOfDay", "24:00"}};
        // A leading zero may be left out, as in the 9:30 of the lifecycle test, but the colon may
        // not.
        QTest::newRow("no colon") << QJsonObject{{"timeOfDay", "0930"}};
        QTest::newRow("weekday 8") << QJsonObject{{"weekday", 8}};
        // The weekday has to be a JSON number. Text is refused even when it spells a valid day.
        QTest::newRow("weekday as text") << QJsonObject{{"weekday", "1"}};
        QTest::newRow("unknown zone") << QJsonObject{{"timezone", "Mars/Olympus"}};
    }
    void scheduleRejectsBadInput() {
        QFETCH(QJsonObject, patch);
        Standin s;
        QJsonObject body{{"deviceId", "ana-laptop"},
                         {"frequency", "weekly"},
                         {"timeOfDay", "09:00"},
                         {"weekday", 2},
                         {"timezone", "Europe/Madrid"}};
        // Overwrites the fields named in the patch and leaves the rest of the valid body as it is.
        for (auto it = patch.begin(); it != patch.end(); ++it) {
            body[it.key()] = it.value();
        }
        const QString token = s.loginAna();
        const Response r = s.post("/api/v1/scheduled-analysis", body, token);
        QCOMPARE(r.status, 400);
        QVERIFY(!r.message().isEmpty());
        // A refused request must not leave a schedule behind.
        QCOMPARE(s.get("/api/v1/scheduled-analysis", token).array().size(), 0);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(StandinAnalysisTest)
#include "tst_standin_analysis.moc"
