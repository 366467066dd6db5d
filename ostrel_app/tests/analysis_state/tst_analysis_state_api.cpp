// AnalysisStateApi against a real HTTP server in the test process.

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/features/analysis/analysis_state_api.h"

#include <testsupport/await_task.h>
#include <testsupport/canned_http_server.h>

#include <QTest>

#include <nlohmann/json.hpp>

using namespace ostrel;

namespace {

// The path as the server sees it: the /api/v1 prefix comes from the base URL, the rest from
// AnalysisStateApi.
const QString kPath = QStringLiteral("/api/v1/analysis-state");

} // namespace

class TestAnalysisStateApi : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and data row, so seen starts empty and seen[0] is the test's
    // own first request. The server comes first, as its port is part of the client's base URL.
    void init() {
        m_server = std::make_unique<testsupport::CannedHttpServer>();
        QVERIFY(m_server->port() != 0);
        m_server->answer(kPath, {200, "{}", {}});
        m_api = std::make_unique<AnalysisStateApi>(std::make_shared<ApiClient>(
            ApiClientOptions{.accessToken = "tok", .baseUrl = m_server->baseUrl()}));
    }

    // The body is compared as bytes, so the key order id, status, type counts as well as the
    // values.
    void reportSendsOrderedBody() {
        testsupport::awaitTask(
            m_api->report("an-1", AnalysisStateReport::validating, AnalysisType::automatic));
        QCOMPARE(m_server->seen.size(), 1);
        QCOMPARE(m_server->seen[0].method, QByteArray("POST"));
        QCOMPARE(m_server->seen[0].path, kPath);
        QCOMPARE(m_server->seen[0].query, QString());
        QCOMPARE(m_server->seen[0].body,
                 QByteArray(R"({"id":"an-1","status":"validating","type":"automatic"})"));
    }

    void reportFailurePassesThrough() {
        m_server->answer(kPath, {500, "{}", {}});
        QVERIFY_THROWS_EXCEPTION(
            ApiException, testsupport::awaitTask(m_api->report("an-1", AnalysisStateReport::error,
                                                               AnalysisType::manual)));
    }

    // Times widen to whole days: 09:00 on 5 May becomes 2026-05-04T22:00Z and 09:00 on 6 May
    // becomes 2026-05-06T21:59:59.999Z, the first and last millisecond of those days at two hours
    // ahead of UTC. The expected text holds for that offset. The two sort keys stay separate
    // parameters in their given order.
    void fetchWritesTheQuery() {
        m_server->answer(
            kPath, {200,
                    R"({"result":{"list":[{"id":"a","status":"finalized",)"
                    R"("startDate":"2026-05-05T08:00:00Z","endDate":"2026-05-05T08:01:00Z"}],)"
                    R"("page":"2","pageSize":20,"total":21,"totalPages":2}})",
                    {}});
        const QDateTime from(QDate(2026, 5, 5), QTime(9, 0));
        const QDateTime to(QDate(2026, 5, 6), QTime(9, 0));
        const auto page = testsupport::awaitTask(
            m_api->fetch(AnalysisStateQuery(2, 20, {"startDate,desc", "id"}, from, to, "error")));
        QCOMPARE(m_server->seen.size(), 1);
        QCOMPARE(m_server->seen[0].method, QByteArray("GET"));
        QCOMPARE(m_server->seen[0].path, kPath);
        QCOMPARE(m_server->seen[0].query,
                 QString("page=2&pageSize=20&sort=startDate%2Cdesc&sort=id"
                         "&status=error&startDate=2026-05-04T22%3A00%3A00.000Z"
                         "&endDate=2026-05-06T21%3A59%3A59.999Z"));
        // The reply writes page as the string "2" while total is a number; both must be read as
        // integers.
        QCOMPARE(page.page, 2);
        QCOMPARE(page.total, 21);
        QCOMPARE(page.items.size(), 1);
        const auto rows = page.asAnalysisResults();
        QCOMPARE(rows[0].status, ScanStatus::completed);
        // 08:00:00 to 08:01:00 is 60 s, or 60000 ms.
        QCOMPARE(rows[0].duration, std::chrono::milliseconds(60000));
    }

    // A 404 counts as no analyses rather than as a failure. The result equals empty() although
    // page 3 of 50 was asked for.
    void notFoundIsAnEmptyPage() {
        m_server->answer(kPath, {404, R"({"message":"no analyses"})", {}});
        const auto page = testsupport::awaitTask(m_api->fetch(AnalysisStateQuery(3, 50)));
        QCOMPARE(page, AnalysisStatePage::empty());
    }

    // An empty formatError marks rows where the HTTP status itself must surface as ApiException;
    // the others are 200 replies whose JSON has the wrong shape, and they name the exact
    // AnalysisStateFormatError text.
    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("formatError");
        QTest::newRow("server error") << 500 << QByteArray("{}") << QString();
        QTest::newRow("unauthorized") << 403 << QByteArray("{}") << QString();
        QTest::newRow("no result") << 200 << QByteArray(R"({"data":[]})")
                                   << "GET /analysis-state returned no result object";
        QTest::newRow("list not an array") << 200 << QByteArray(R"({"result":{"list":{}}})")
                                           << "GET /analysis-state result.list is not an array";
        QTest::newRow("malformed item") << 200 << QByteArray(R"({"result":{"list":[1]}})")
                                        << "GET /analysis-state contains a malformed list item";
    }
    void failures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, formatError);
        m_server->answer(kPath, {status, body, {}});
        try {
            testsupport::awaitTask(m_api->fetch(AnalysisStateQuery()));
            QFAIL("expected a failure");
        } catch (const ApiException& error) {
            // Catches the wrong kind of failure: a format row that ends in ApiException stops
            // here.
            QVERIFY(formatError.isEmpty());
            QCOMPARE(error.statusCode(), status);
        } catch (const AnalysisStateFormatError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), formatError);
        }
    }

private:
    // Declared before m_api, so it is destroyed after the client that talks to it.
    std::unique_ptr<testsupport::CannedHttpServer> m_server;
    std::unique_ptr<AnalysisStateApi> m_api;
};

QTEST_GUILESS_MAIN(TestAnalysisStateApi)
#include "tst_analysis_state_api.moc"
