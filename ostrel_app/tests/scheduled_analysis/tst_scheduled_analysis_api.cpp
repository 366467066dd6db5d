/*
 * Checks the client of the schedule service over HTTP, and the pure functions around it. Request
 * tests give a CannedHttpServer a reply per path, build a ScheduledAnalysisApi on it with a chosen
 * time zone reader, run the call through awaitTask() and then inspect the result or the recorded
 * request. Reading tests parse JSON straight into ScheduledAnalysisItem without a server. Two
 * attitudes run through the expectations: a badly typed field or list entry falls back to a
 * default or is dropped, while an array in reply to create or markExecuted, or an error status,
 * raises an exception.
 */
#include "ostrel_app/core/api_client.h"
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_api.h"

#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"

#include <nlohmann/json.hpp>

#include <QTest>

using namespace ostrel;
using testsupport::awaitTask;
using testsupport::CannedHttpServer;
using testsupport::CannedReply;

// addColumn() and QFETCH carry values by metatype, which needs these types declared. The macro
// specialises a Qt template, so the declarations stand at global scope and ahead of their first
// use.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(ostrel::ScanFrequency)
Q_DECLARE_METATYPE(ostrel::ScheduledAnalysisStatus)
Q_DECLARE_METATYPE(ostrel::ScheduleChoice)

namespace {

std::shared_ptr<ApiClient> clientFor(const CannedHttpServer& server) {
    ApiClientOptions options;
    options.baseUrl = server.baseUrl();
    options.accessToken = QStringLiteral("token");
    return std::make_shared<ApiClient>(options);
}

// The zone is captured by value and given back on every call, without a look at the machine's own
// zone, so request bodies are the same wherever the tests run. std::nullopt plays a machine whose
// zone is unknown.
TimeZoneReader fixedZone(std::optional<QString> zone) {
    return [zone] { return zone; };
}

} // namespace

class TstScheduledAnalysisApi : public QObject {
    Q_OBJECT

private slots:
    void readsItemsTolerantly_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<ScanFrequency>("frequency");
        QTest::addColumn<std::optional<int>>("weekday");
        QTest::addColumn<bool>("active");
        QTest::addColumn<ScheduledAnalysisStatus>("status");
        QTest::addColumn<bool>("hasNextRun");

        // Each field under test is present and well formed here. The rows below leave fields out
        // and so pin the defaults too: empty id, daily, no weekday, inactive, scheduled, no next
        // run.
        QTest::newRow("complete") << QByteArray(R"({"id":"s1","deviceId":"d","frequency":"weekly",
            "weekday":3,"isActive":true,"status":"ready","nextRunAt":"2026-03-02T09:00:00Z"})")
                                  << "s1" << ScanFrequency::weekly << std::optional<int>(3) << true
                                  << ScheduledAnalysisStatus::ready << true;
        QTest::newRow("numeric id, unknown frequency")
            << QByteArray(R"({"id":42,"frequency":"hourly"})") << "42" << ScanFrequency::daily
            << std::optional<int>() << false << ScheduledAnalysisStatus::scheduled << false;
        // Text is not converted to a number: "3" gives no weekday at all, not 3.
        QTest::newRow("weekday as text") << QByteArray(R"({"weekday":"3","frequency":"monthly"})")
                                         << "" << ScanFrequency::monthly << std::optional<int>()
                                         << false << ScheduledAnalysisStatus::scheduled << false;
        QTest::newRow("isActive as text true")
            << QByteArray(R"({"isActive":"true","frequency":"biweekly"})") << ""
            << ScanFrequency::biweekly << std::optional<int>() << false
            << ScheduledAnalysisStatus::scheduled << false;
        // Status names match by exact case, so READY counts as unknown and falls back to
        // scheduled.
        QTest::newRow("status READY in upper case")
            << QByteArray(R"({"status":"READY"})") << "" << ScanFrequency::daily
            << std::optional<int>() << false << ScheduledAnalysisStatus::scheduled << false;
        QTest::newRow("unparsable nextRunAt")
            << QByteArray(R"({"nextRunAt":"next tuesday","frequency":7})") << ""
            << ScanFrequency::daily << std::optional<int>() << false
            << ScheduledAnalysisStatus::scheduled << false;
    }

    void readsItemsTolerantly() {
        QFETCH(QByteArray, json);
        const auto item = ScheduledAnalysisItem::fromJson(nlohmann::ordered_json::parse(json));
        QTEST(item.id, "id");
        QTEST(item.frequency, "frequency");
        QTEST(item.weekday, "weekday");
        QTEST(item.isActive, "active");
        QTEST(item.status, "status");
        QTEST(item.nextRunAt.has_value(), "hasNextRun");
    }

    void nextRunAtIsAnInstant() {
        const auto item = ScheduledAnalysisItem::fromJson(
            nlohmann::ordered_json::parse(R"({"nextRunAt":"2026-03-02T09:00:00+02:00"})"));
        // 09:00 at two hours ahead of UTC is 07:00 UTC. Comparing in UTC shows that the offset was
        // applied and not cut off.
        QCOMPARE(item.nextRunAt->toUTC(), QDateTime(QDate(2026, 3, 2), QTime(7, 0), Qt::UTC));
    }

    void nextSchedule_data() {
        QTest::addColumn<QStringList>("nextRuns"); // "" = no nextRunAt
        QTest::addColumn<int>("chosen");           // -1 = none
        QTest::newRow("earliest wins over absent first") << QStringList{"", "10:00", "09:00"} << 2;
        QTest::newRow("tie keeps the earlier item") << QStringList{"09:00", "09:00"} << 0;
        // Without any run time the first item is still chosen, so -1 is left for the empty list.
        QTest::newRow("none has a time") << QStringList{"", ""} << 0;
        QTest::newRow("empty") << QStringList{} << -1;
    }

    void nextSchedule() {
        QFETCH(QStringList, nextRuns);
        QFETCH(int, chosen);
        QList<ScheduledAnalysisItem> items;
        for (const QString& time : nextRuns) {
            ScheduledAnalysisItem item;
            // The size is read before the append, so the id equals the item's position, and the
            // chosen index can be read back from it.
            item.id = QString::number(items.size());
            if (!time.isEmpty()) {
                item.nextRunAt = QDateTime(QDate(2026, 3, 2), QTime::fromString(time), Qt::UTC);
            }
            items << item;
        }
        // The qualification is needed: inside the class the plain name finds this test slot, which
        // hides the free function.
        const auto next = ostrel::nextSchedule(items);
        QCOMPARE(next ? next->id.toInt() : -1, chosen);
    }

    void activeSchedulesOfThisDevice() {
        // Both conditions are exercised: "other" fails on the device alone and "paused" on
        // isActive alone, which leaves one of three.
        const auto items = ostrel::activeSchedulesOf(
            {ScheduledAnalysisItem::fromJson(
                 nlohmann::ordered_json::parse(R"({"id":"mine","deviceId":"pc","isActive":true})")),
             ScheduledAnalysisItem::fromJson(nlohmann::ordered_json::parse(
                 R"({"id":"other","deviceId":"laptop","isActive":true})")),
             ScheduledAnalysisItem::fromJson(nlohmann::ordered_json::parse(
                 R"({"id":"paused","deviceId":"pc","isActive":false})"))},
            QStringLiteral("pc"));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0).id, QStringLiteral("mine"));
    }

    void timeOfDay_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");
        QTest::newRow("two digits") << "18:30" << QTime(18, 30);
        QTest::newRow("no leading zeros") << "7:5" << QTime(7, 5);
        // 24:00 and 10:60 have the right form but are out of range. They give the 09:00 fallback
        // and are not carried over into the next day or hour.
        QTest::newRow("hour 24") << "24:00" << QTime(9, 0);
        QTest::newRow("minute 60") << "10:60" << QTime(9, 0);
        QTest::newRow("no colon") << "0930" << QTime(9, 0);
        QTest::newRow("empty") << "" << QTime(9, 0);
        QTest::newRow("not numbers") << "ab:cd" << QTime(9, 0);
        // Exactly two parts are accepted. Dropping the seconds would give 10:30, so 09:00 shows
        // that the whole text was refused.
        QTest::newRow("seconds too") << "10:30:00" << QTime(9, 0);
    }

    void timeOfDay() {
        QFETCH(QString, text);
        ScheduledAnalysisItem item;
        item.timeOfDay = text;
        QTEST(item.timeAsTimeOfDay(), "time");
    }

    void timeZoneIds_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<QString>>("sent");
        QTest::newRow("region") << "Europe/Madrid" << std::optional<QString>("Europe/Madrid");
        QTest::newRow("three parts") << "America/Argentina/Buenos_Aires"
                                     << std::optional<QString>("America/Argentina/Buenos_Aires");
        QTest::newRow("offset name") << "Etc/GMT+2" << std::optional<QString>("Etc/GMT+2");
        QTest::newRow("trimmed") << " UTC\n" << std::optional<QString>("UTC");
        // This id has the form of a region name like the ones above, yet it is refused, so the
        // form alone does not decide.
        QTest::newRow("unknown") << "Etc/Unknown" << std::optional<QString>();
        QTest::newRow("space inside") << "Europe/New York" << std::optional<QString>();
        QTest::newRow("empty") << "" << std::optional<QString>();
        QTest::newRow("trailing slash") << "Europe/" << std::optional<QString>();
        QTest::newRow("starts with digit") << "2Europe" << std::optional<QString>();
    }

    void timeZoneIds() {
        QFETCH(QString, raw);
        QTEST(usableTimeZoneId(raw), "sent");
    }

    void listKeepsObjectEntriesOnly_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("mixed array")
            << QByteArray(R"([{"id":"a"},3,"x",null,{"id":"b"}])") << QStringList{"a", "b"};
        // An object or an empty body in place of the array is read as no schedules and raises no
        // error, unlike the array replies in objectRepliesAreRequired().
        QTest::newRow("wrapped object")
            << QByteArray(R"({"result":[{"id":"a"}]})") << QStringList{};
        QTest::newRow("empty body") << QByteArray("") << QStringList{};
    }

    void listKeepsObjectEntriesOnly() {
        QFETCH(QByteArray, reply);
        CannedHttpServer server;
        server.answer("/api/v1/scheduled-analysis", CannedReply{200, reply, {}});
        ScheduledAnalysisApi api(clientFor(server), fixedZone(std::nullopt));
        QStringList ids;
        for (const auto& item : awaitTask(api.list())) {
            ids << item.id;
        }
        QTEST(ids, "ids");
    }

    void pendingSendsDeviceAsQueryComponent() {
        CannedHttpServer server;
        server.answer("/api/v1/scheduled-analysis/pending",
                      CannedReply{200, R"([{"id":"s1","status":"ready"}])", {}});
        ScheduledAnalysisApi api(clientFor(server), fixedZone(std::nullopt));
        const auto due = awaitTask(api.pending(QStringLiteral("ana laptop&x=1")));
        QCOMPARE(due.size(), 1);
        // Form encoding applies: the space becomes +, & becomes %26 and = becomes %3D. Unencoded,
        // x=1 would arrive as a second parameter and the device as "ana laptop".
        QCOMPARE(server.seen.at(0).query, QStringLiteral("deviceId=ana+laptop%26x%3D1"));
    }

    void createBody_data() {
        QTest::addColumn<ScheduleChoice>("choice");
        QTest::addColumn<std::optional<QString>>("zone");
        QTest::addColumn<QByteArray>("body");
        // The body is compared byte for byte, so the key order counts too. The time is padded,
        // 7:05 becoming "07:05", and an absent weekday or zone leaves its key out instead of
        // sending null.
        QTest::newRow("weekly with zone")
            << ScheduleChoice{ScanFrequency::weekly, QTime(7, 5), 2}
            << std::optional<QString>("Europe/Madrid")
            << QByteArray(R"({"deviceId":"dev 1","frequency":"weekly","timeOfDay":"07:05",)"
                          R"("weekday":2,"timezone":"Europe/Madrid"})");
        QTest::newRow("daily, zone unknown")
            << ScheduleChoice{ScanFrequency::daily, QTime(21, 40), std::nullopt}
            << std::optional<QString>()
            << QByteArray(R"({"deviceId":"dev 1","frequency":"daily","timeOfDay":"21:40"})");
    }

    void createBody() {
        QFETCH(ScheduleChoice, choice);
        QFETCH(std::optional<QString>, zone);
        CannedHttpServer server;
        server.answer("/api/v1/scheduled-analysis",
                      CannedReply{201, R"({"id":"new","frequency":"weekly"})", {}});
        ScheduledAnalysisApi api(clientFor(server), fixedZone(zone));
        const auto created = awaitTask(api.create(QStringLiteral("dev 1"), choice));
        QCOMPARE(created.id, QStringLiteral("new"));
        QCOMPARE(server.seen.at(0).method, QByteArray("POST"));
        QTEST(server.seen.at(0).body, "body");
    }

    void aFailingZoneReaderOnlyDropsTheZone() {
        CannedHttpServer server;
        server.answer("/api/v1/scheduled-analysis", CannedReply{201, R"({"id":"new"})", {}});
        // The return type is spelled out because the body only throws; it would otherwise be
        // deduced as void and not fit TimeZoneReader.
        ScheduledAnalysisApi api(clientFor(server), []() -> std::optional<QString> {
            throw std::runtime_error("no zone database");
        });
        const ScheduleChoice choice{ScanFrequency::monthly, QTime(6, 0), std::nullopt};
        awaitTask(api.create(QStringLiteral("d"), choice));
        // The schedule is still created: a failed zone lookup ends as a missing timezone key, just
        // as an unknown zone does.
        QCOMPARE(server.seen.at(0).body,
                 QByteArray(R"({"deviceId":"d","frequency":"monthly","timeOfDay":"06:00"})"));
    }

    void objectRepliesAreRequired_data() {
        QTest::addColumn<bool>("markExecuted");
        QTest::newRow("create") << false;
        QTest::newRow("markExecuted") << true;
    }

    void objectRepliesAreRequired() {
        QFETCH(bool, markExecuted);
        CannedHttpServer server;
        // Both paths answer with a success status and valid JSON, but with an array where an
        // object belongs, so it is the shape that must cause the exception.
        server.answer("/api/v1/scheduled-analysis", CannedReply{201, R"([{"id":"x"}])", {}});
        server.answer("/api/v1/scheduled-analysis/s1/executed",
                      CannedReply{200, R"(["done"])", {}});
        ScheduledAnalysisApi api(clientFor(server), fixedZone(std::nullopt));
        const ScheduleChoice choice{ScanFrequency::daily, QTime(9, 0), std::nullopt};
        QVERIFY_THROWS_EXCEPTION(ScheduledAnalysisFormatError,
                                 markExecuted ? awaitTask(api.markExecuted("d", "s1"))
                                              : awaitTask(api.create("d", choice)));
    }

    void markExecutedPostsAnEmptyObject() {
        CannedHttpServer server;
        server.answer("/api/v1/scheduled-analysis/s1/executed",
                      CannedReply{200, R"({"id":"s1","status":"scheduled"})", {}});
        ScheduledAnalysisApi api(clientFor(server), fixedZone(std::nullopt));
        const auto item = awaitTask(api.markExecuted(QStringLiteral("my pc"), "s1"));
        QCOMPARE(item.id, QStringLiteral("s1"));
        QCOMPARE(server.seen.at(0).query, QStringLiteral("deviceId=my+pc"));
        // The device travels in the query alone; the body is an empty JSON object, not an empty
        // body.
        QCOMPARE(server.seen.at(0).body, QByteArray("{}"));
    }

    // An id from the service stays inside its path segment.
    void idsStayInTheirSegment() {
        CannedHttpServer server;
        // The slash and the question mark are percent-encoded. Left as they are, "../auth?x" would
        // climb to another endpoint and start a query, and the DELETE would go there.
        server.answer("/api/v1/scheduled-analysis/..%2Fauth%3Fx", CannedReply{200, "{}", {}});
        ScheduledAnalysisApi api(clientFor(server), fixedZone(std::nullopt));
        awaitTask(api.remove(QStringLiteral("../auth?x")));
        QCOMPARE(server.seen.at(0).method, QByteArray("DELETE"));
        QCOMPARE(server.seen.at(0).path,
                 QStringLiteral("/api/v1/scheduled-analysis/..%2Fauth%3Fx"));
    }

    void serviceFailuresPassThrough() {
        CannedHttpServer server;
        server.answer("/api/v1/scheduled-analysis",
                      CannedReply{500, R"({"message":"database down"})", {}});
        ScheduledAnalysisApi api(clientFor(server), fixedZone(std::nullopt));
        try {
            awaitTask(api.list());
            // Without this line, a list() that swallowed the 500 and returned no schedules would
            // pass, because the checks below run only after an exception.
            QFAIL("list() succeeded");
        } catch (const ApiException& error) {
            QCOMPARE(error.statusCode(), 500);
            QCOMPARE(error.message(), std::optional<QString>("database down"));
        }
    }
};

// Network replies need an event loop but no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TstScheduledAnalysisApi)
#include "tst_scheduled_analysis_api.moc"
