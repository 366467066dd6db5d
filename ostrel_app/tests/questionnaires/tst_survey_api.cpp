/*
 * Runs SurveyApi over an ApiClient against a canned HTTP server, checking both the request that
 * reaches the server and what the reply is turned into. Each test builds its own server, registers
 * the reply, makes the api for that server's URL and blocks on the returned task with awaitTask.
 * The server has to stay alive until the assertions, because its seen list is where the request is
 * read back. In the data rows a null QString stands for a call that fails or returns no message.
 * The last test needs no server, as it checks the text shown for a failed answer.
 */
#include "ostrel_app/features/questionnaires/survey_api.h"

#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"

#include <nlohmann/json.hpp>

#include <QTest>

using namespace ostrel;
using namespace ostrel::survey;
using testsupport::awaitTask;
using testsupport::CannedHttpServer;

namespace {

// Answers path (relative to the base URL) with status and body.
void answerWith(CannedHttpServer& server, const QString& path, int status, const QByteArray& body) {
    // Tests name paths without the /api/v1 prefix, but server.seen records the full path, as
    // answer() checks.
    server.answer(QStringLiteral("/api/v1") + path, testsupport::CannedReply{status, body, {}});
}

// The base URL is copied into the options here, so the server must exist before the api is made.
SurveyApi apiFor(const CannedHttpServer& server) {
    ApiClientOptions options;
    options.baseUrl = server.baseUrl();
    options.accessToken = QStringLiteral("token");
    return SurveyApi(std::make_shared<ApiClient>(options));
}

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name, and QTEST compares a
// result with the named column of the current row.
class TstSurveyApi : public QObject {
    Q_OBJECT

private slots:
    void waves_data() {
        QTest::addColumn<bool>("showExpired");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("waves");
        QTest::addColumn<qint64>("entries");
        // The only accepted shape that carries entries: both the waves and their count sit under
        // result.
        QTest::newRow("wrapped") << true
                                 << QByteArray(
                                        R"({"result":{"waves":[{"id":1},{"id":2}],"entries":3}})")
                                 << 2 << qint64(3);
        // Four elements give three waves, because the 4 is not an object and is skipped. A bare
        // list has no place for entries, so that count is 0.
        QTest::newRow("bare list")
            << false << QByteArray(R"([{"id":1},{"id":2},{"id":3},4])") << 3 << qint64(0);
        // Without result the top-level waves and entries are ignored: one wave and 3 entries in
        // the reply become 0 and 0, with no error.
        QTest::newRow("object without result")
            << false << QByteArray(R"({"waves":[{"id":1}],"entries":3})") << 0 << qint64(0);
        QTest::newRow("empty body") << false << QByteArray() << 0 << qint64(0);
    }

    void waves() {
        QFETCH(bool, showExpired);
        QFETCH(QByteArray, reply);
        CannedHttpServer server;
        answerWith(server, "/survey/waves", 200, reply);
        auto api = apiFor(server);
        const auto waves = awaitTask(api.getWaves(showExpired));
        // The cast matches the int column, since QTEST needs the result and the column to have the
        // same type.
        QTEST(int(waves.waves.size()), "waves");
        QTEST(waves.entries, "entries");
        QCOMPARE(server.seen.size(), 1);
        QCOMPARE(server.seen.at(0).method, QByteArray("GET"));
        // The flag is sent in both cases; false is not expressed by leaving the parameter out.
        QCOMPARE(server.seen.at(0).query,
                 showExpired ? QString("showExpired=true") : QString("showExpired=false"));
    }

    // Text where isExpired belongs fails the whole call, unlike an element that is not an object,
    // which the list skips.
    void unreadableWaveList() {
        CannedHttpServer server;
        answerWith(server, "/survey/waves", 200, R"({"result":[{"id":1,"isExpired":"no"}]})");
        auto api = apiFor(server);
        QVERIFY_THROWS_EXCEPTION(SurveyDecodeError, awaitTask(api.getWaves(false)));
    }

    void modules_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("wrapped") << QByteArray(R"({"result":[{"id":5},{"id":6}]})")
                                 << QStringList{"5", "6"};
        QTest::newRow("bare list, non-objects skipped")
            << QByteArray(R"([{"id":5},"x"])") << QStringList{"5"};
        QTest::newRow("object without result")
            << QByteArray(R"({"modules":[{"id":5}]})") << QStringList{};
        // A result of the wrong kind reads as no modules here, whereas module() expects an
        // exception for the same sort of mismatch.
        QTest::newRow("result is an object")
            << QByteArray(R"({"result":{"id":5}})") << QStringList{};
    }

    void modules() {
        QFETCH(QByteArray, reply);
        CannedHttpServer server;
        answerWith(server, "/survey/waves/12/modules", 200, reply);
        auto api = apiFor(server);
        // Ids arrive as JSON numbers and are compared as text, so 5 becomes "5".
        QStringList ids;
        for (const auto& module : awaitTask(api.getModules(12))) {
            ids.append(module.id);
        }
        QTEST(ids, "ids");
    }

    // A single module must be an object under result. The bare shape that the list calls accept is
    // refused here.
    void module_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("name"); // null: the call fails
        QTest::newRow("wrapped") << QByteArray(R"({"result":{"name":"Accounts","questions":[]}})")
                                 << "Accounts";
        QTest::newRow("bare object has no result")
            << QByteArray(R"({"name":"Accounts"})") << QString();
        QTest::newRow("result is a list") << QByteArray(R"({"result":[]})") << QString();
        QTest::newRow("bare list") << QByteArray(R"([{"name":"Accounts"}])") << QString();
    }

    void module() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, name);
        CannedHttpServer server;
        answerWith(server, "/survey/waves/12/module/34", 200, reply);
        auto api = apiFor(server);
        // The test is for null rather than empty, so a row could still expect a module with an
        // empty name.
        if (name.isNull()) {
            try {
                awaitTask(api.getModule(12, 34));
                QFAIL("expected ApiException");
            } catch (const ApiException& e) {
                // The HTTP exchange itself succeeded, so the exception carries 200: a caller
                // cannot take the status alone as proof of a usable module.
                QCOMPARE(e.statusCode(), 200);
                QCOMPARE(e.message(), QString("Módulo sin contenido"));
            }
        } else {
            QCOMPARE(awaitTask(api.getModule(12, 34)).name, name);
        }
    }

    void answer_data() {
        QTest::addColumn<QString>("questionId");
        QTest::addColumn<QList<qint64>>("answerIds");
        QTest::addColumn<QList<qint64>>("cells");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QByteArray>("body");
        // An id made of digits is sent as a JSON number. There are no cells, so their key is left
        // out of the body.
        QTest::newRow("numeric id, one value")
            << "17" << QList<qint64>{1, 2} << QList<qint64>{} << QStringList{"", "x"}
            << QByteArray(R"({"questionId":17,"answersIds":[1,2],"values":["","x"]})");
        // An id that is not a number stays a JSON string. The cell goes out as
        // answerMatrixOptionIds, and no values key is sent although the request holds a list with
        // one entry.
        QTest::newRow("text id, matrix cells")
            << "Q17" << QList<qint64>{1} << QList<qint64>{9} << QStringList{""}
            << QByteArray(R"({"questionId":"Q17","answersIds":[1],"answerMatrixOptionIds":[9]})");
        // Clearing an answer still sends answersIds, as an empty array, while the other two lists
        // are omitted.
        QTest::newRow("cleared") << "17" << QList<qint64>{} << QList<qint64>{} << QStringList{}
                                 << QByteArray(R"({"questionId":17,"answersIds":[]})");
    }

    void answer() {
        QFETCH(QString, questionId);
        QFETCH(QList<qint64>, answerIds);
        QFETCH(QList<qint64>, cells);
        QFETCH(QStringList, values);
        CannedHttpServer server;
        answerWith(server, "/survey/waves/question/answer/12", 200, "{}");
        auto api = apiFor(server);
        awaitTask(
            api.answerQuestion(12, SurveyAnswerRequest{questionId, answerIds, cells, values}));
        QCOMPARE(server.seen.size(), 1);
        QCOMPARE(server.seen.at(0).method, QByteArray("POST"));
        QCOMPARE(server.seen.at(0).path, "/api/v1/survey/waves/question/answer/12");
        // The body is compared byte for byte, so the order of the keys and the lack of spaces
        // count too.
        QTEST(server.seen.at(0).body, "body");
    }

    void failedAnswerReachesTheCaller() {
        CannedHttpServer server;
        answerWith(server, "/survey/waves/question/answer/12", 422,
                   R"({"message":"Invalid answer"})");
        auto api = apiFor(server);
        try {
            awaitTask(api.answerQuestion(12, SurveyAnswerRequest{"1", {1}, {}, {""}}));
            // QFAIL makes a call that returns normally fail the test; without it a swallowed error
            // would pass.
            QFAIL("expected ApiException");
        } catch (const ApiException& e) {
            QCOMPARE(e.statusCode(), 422);
        }
    }

    void complete_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message"); // null: none
        QTest::newRow("message") << QByteArray(R"({"message":"Module closed"})") << "Module closed";
        // Trimming only decides whether a message is blank; the text itself is handed on with its
        // spaces.
        QTest::newRow("kept untrimmed") << QByteArray(R"({"message":" Done "})") << " Done ";
        QTest::newRow("blank") << QByteArray(R"({"message":"   "})") << QString();
        // A message that is not text, an empty body and a list all mean "no message". None of them
        // turns a completed module into an error.
        QTest::newRow("not text") << QByteArray(R"({"message":5})") << QString();
        QTest::newRow("empty body") << QByteArray() << QString();
        QTest::newRow("list") << QByteArray("[]") << QString();
    }

    void complete() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        CannedHttpServer server;
        answerWith(server, "/survey/waves/complete-module/12/34", 200, reply);
        auto api = apiFor(server);
        const auto got = awaitTask(api.completeModule(12, 34));
        // Presence is compared first, so the optional is read only when it holds a message.
        QCOMPARE(got.has_value(), !message.isNull());
        if (got) {
            QCOMPARE(*got, message);
        }
        QCOMPARE(server.seen.at(0).method, QByteArray("POST"));
        // The call has nothing to send, yet the body is an empty JSON object rather than no body.
        QCOMPARE(server.seen.at(0).body, QByteArray("{}"));
    }

    void answerFailure_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        const QString sixty(60, QLatin1Char('a'));
        QTest::newRow("title and message") << "  Password manager "
                                           << "Password manager\nFailed";
        // With nothing left after trimming, the line break goes too and the message stands alone.
        QTest::newRow("blank title") << "   "
                                     << "Failed";
        QTest::newRow("sixty characters stay") << sixty << sixty + "\nFailed";
        // The title is 56 + 3 + 2 = 61 characters, one over the limit. No c survives, so the cut
        // keeps at most 59 characters, and the spaces then left at the end are dropped before the
        // ellipsis.
        QTest::newRow("sixty-one are cut") << QString(56, QLatin1Char('b')) + "   cc"
                                           << QString(56, QLatin1Char('b')) + "…\nFailed";
    }

    void answerFailure() {
        QFETCH(QString, title);
        QTEST(answerFailureText(title, "Failed"), "expected");
    }
};

QTEST_GUILESS_MAIN(TstSurveyApi)
#include "tst_survey_api.moc"
