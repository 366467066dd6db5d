/*
 * Runs ApiClient against loopback peers, and against addresses where nothing answers, and checks
 * what goes out on the wire, what the caller gets back and what the log and telemetry say about
 * it. init() points the telemetry recorder at a MemorySink and Qt's message handler at g_log. A
 * test then sends a request, awaits its task and reads the sink, the log or the server's seen
 * list; expected failures come back as values through thrown(). Recorder, message handler and
 * unauthorized hook are process-wide, so init() and cleanup() have to bracket every test.
 */
#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/set_cookie.h"
#include "ostrel_core/telemetry/recorder.h"

#include <testsupport/await_task.h>
#include <testsupport/canned_http_server.h>

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

using testsupport::CannedHttpServer;
using testsupport::CannedReply;
using testsupport::SeenRequest;

// A TCP peer that answers whatever it is sent with a plain HTTP error, so a TLS client meets it
// in its handshake (an HTTP server would not answer a TLS hello at all).
class PlainTextPeer : public QObject {
public:
    // Port 0 lets the system pick a free port, which base() then reads back, so listen() must come
    // before base() is used.
    PlainTextPeer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // emptied until it returns null.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // The socket is the context object, so the connection ends with it. The answered
                // flag lives in the mutable lambda: what arrives after the first bytes is read and
                // dropped, and the reply is written once per socket.
                connect(
                    socket, &QTcpSocket::readyRead, socket, [socket, answered = false]() mutable {
                        socket->readAll();
                        if (!std::exchange(answered, true)) {
                            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
                        }
                    });
            }
        });
    }
    QString base() const {
        return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(m_server.serverPort());
    }

private:
    QTcpServer m_server;
};

class MemorySink : public TelemetrySink {
public:
    void write(const QString& line) override { lines.append(line); }
    QCoro::Task<> flush() override { co_return; }

    // Parses each stored line and returns the events of that name in recording order. ordered_json
    // keeps the attributes as written, which telemetryOfOneRequest relies on for its key list. A
    // line that is not JSON throws.
    QList<nlohmann::ordered_json> events(const std::string& name) const {
        QList<nlohmann::ordered_json> out;
        for (const auto& line : lines) {
            auto json = nlohmann::ordered_json::parse(line.toStdString());
            if (json["name"] == name) {
                out.append(json);
            }
        }
        return out;
    }
    QStringList lines;
};

// Global because Qt's message handler is a plain function and can carry no state of its own. It
// keeps the message text alone, whatever the severity.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    g_log.append(message);
}

// Turns an expected exception into a value whose fields can be compared. A task that succeeds
// gives nullopt, which the callers' QVERIFY rejects; an exception of another type passes through
// and fails the test.
template <typename E> std::optional<E> thrown(QCoro::Task<Json> task) {
    try {
        testsupport::awaitTask(std::move(task));
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

// dump() without arguments writes compact text in the value's own key order, so tests compare
// content and order but not the reply's spacing.
QString dumped(const Json& value) {
    return QString::fromStdString(value.dump());
}
// A null or non-string attribute gives a null QString, where get<std::string>() would throw and
// end the test without a comparison.
QString text(const nlohmann::ordered_json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

} // namespace

class TstApiClient : public QObject {
    Q_OBJECT

    std::shared_ptr<MemorySink> m_sink;
    QtMessageHandler m_previousHandler = nullptr;

private slots:
    // Runs before every test function and data row. A new sink and recorder make event counts
    // start at zero, and the log is emptied, so tests may ask for exact sizes and for the last
    // line.
    void init() {
        m_sink = std::make_shared<MemorySink>();
        auto recorder = std::make_shared<TelemetryRecorder>();
        recorder->addSink(m_sink);
        TelemetryRecorder::setInstance(recorder);
        g_log.clear();
        m_previousHandler = qInstallMessageHandler(captureLog);
    }
    // Puts back process-wide state, also after a failed test. The hook must go because
    // unauthorizedHook installs one that refers to a local variable, which a later 401 would reach
    // after its end.
    void cleanup() {
        qInstallMessageHandler(m_previousHandler);
        ApiClient::setUnauthorizedHook({});
    }

    // A token produces both the bearer header and an access_token cookie. A cookie override
    // replaces the cookie alone and works without a token; with neither, no Cookie header is sent.
    void requestHeaders_data() {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::addColumn<std::optional<QString>>("cookieOverride");
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<QStringList>("expected"); // name: value, in order

        using S = std::optional<QString>;
        QTest::newRow("token") << S("tok-1") << S() << S("es")
                               << QStringList{"Content-Type: application/json",
                                              "Accept: application/json", "Accept-Language: es",
                                              "Authorization: Bearer tok-1",
                                              "Cookie: access_token=tok-1"};
        QTest::newRow("cookie override replaces the session cookie")
            << S("tok-1") << S("scope_token=sc-9") << S("en")
            << QStringList{"Content-Type: application/json", "Accept: application/json",
                           "Accept-Language: en", "Authorization: Bearer tok-1",
                           "Cookie: scope_token=sc-9"};
        QTest::newRow("override without a token")
            << S() << S("scope_token=sc-9") << S()
            << QStringList{"Content-Type: application/json", "Accept: application/json",
                           "Accept-Language: *", "Cookie: scope_token=sc-9"};
        // Qt fills in the system locale when the header is missing; "*" is the neutral choice.
        QTest::newRow("empty language, no token")
            << S() << S() << S("")
            << QStringList{"Content-Type: application/json", "Accept: application/json",
                           "Accept-Language: *"};
    }
    void requestHeaders() {
        QFETCH(std::optional<QString>, token);
        QFETCH(std::optional<QString>, cookieOverride);
        QFETCH(std::optional<QString>, language);
        QFETCH(QStringList, expected);

        CannedHttpServer server;
        server.answerAnyPath({});
        ApiClient client({.accessToken = token,
                          .baseUrl = server.baseUrl(),
                          .cookieOverride = cookieOverride,
                          .languageCode = language});
        testsupport::awaitTask(client.get("/survey/waves"));

        QCOMPARE(server.seen.size(), 1);
        const SeenRequest& request = server.seen.first();
        // Ours, in the order sent; Qt's own (Host, Connection, ...) are left out.
        static const QSet<QByteArray> ours{"content-type",  "accept", "accept-language",
                                           "authorization", "cookie", "traceparent"};
        QStringList sent;
        for (const auto& [name, value] : request.headers) {
            // Names are matched in lower case but stored as received, so the comparison also
            // covers their spelling.
            if (ours.contains(name.toLower())) {
                sent.append(QString::fromLatin1(name + ": " + value));
            }
        }
        QVERIFY(!sent.isEmpty());
        // traceparent is the last header the client sets and differs from request to request, so
        // it is taken off and checked by pattern while the rest is compared exactly.
        const QString traceparent = sent.takeLast();
        QVERIFY2(traceparent.startsWith("traceparent: "), qPrintable(traceparent));
        QCOMPARE(sent, expected);
        // "traceparent: " is 13 characters long. What follows is the W3C form: version 00, a trace
        // id of 32 hex digits, a span id of 16, and flags 01 for sampled.
        QVERIFY(QRegularExpression("^00-[0-9a-f]{32}-[0-9a-f]{16}-01$")
                    .match(traceparent.mid(13))
                    .hasMatch());
    }

    void bodyIsJsonText() {
        CannedHttpServer server;
        server.answerAnyPath({});
        ApiClient client({.baseUrl = server.baseUrl()});
        // The keys are not in alphabetical order and the name is not ASCII: the sent text must
        // keep the insertion order, write ë as UTF-8 rather than as an escape, and keep the null
        // entry.
        const Json body = {{"name", "Zoë"}, {"b", 1}, {"a", nullptr}};
        testsupport::awaitTask(client.put("user/update-user", body));
        QCOMPARE(server.seen.first().method, QByteArray("PUT"));
        QCOMPARE(server.seen.first().body, QByteArray(R"({"name":"Zoë","b":1,"a":null})"));
        QCOMPARE(server.seen.first().header("content-type"), QByteArray("application/json"));
    }

    void unencodableBodyReachesTheCaller() {
        CannedHttpServer server;
        server.answerAnyPath({});
        ApiClient client({.baseUrl = server.baseUrl()});
        // The bytes FF FE are not valid UTF-8, so the JSON library throws while writing the text.
        // The error must leave through the awaited task before anything is sent: the server sees
        // no request.
        const Json body = {{"name", std::string("\xff\xfe")}};
        QVERIFY_THROWS_EXCEPTION(nlohmann::ordered_json::type_error,
                                 testsupport::awaitTask(client.post("/x", body)));
        QVERIFY(server.seen.isEmpty());
    }

    void urlJoining_data() {
        QTest::addColumn<QString>("baseSuffix");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("seenPath");
        QTest::addColumn<QString>("seenQuery");

        QTest::newRow("three trailing slashes, no leading slash") << "/api/v1///"
                                                                  << "survey/waves"
                                                                  << "/api/v1/survey/waves"
                                                                  << "";
        QTest::newRow("plain") << "/api/v1"
                               << "/giveaways/user"
                               << "/api/v1/giveaways/user"
                               << "";
        QTest::newRow("query stays as given") << "/api/v1/"
                                              << "/analysis-state?page=2&size=10"
                                              << "/api/v1/analysis-state"
                                              << "page=2&size=10";
    }
    void urlJoining() {
        QFETCH(QString, baseSuffix);
        QFETCH(QString, path);
        QFETCH(QString, seenPath);
        QFETCH(QString, seenQuery);

        CannedHttpServer server;
        server.answerAnyPath({});
        const QString base = server.origin() + baseSuffix;
        ApiClient client({.baseUrl = base});
        // Fields 0 to 4 between slashes are "http:", "", host and port, "api" and "v1", so a base
        // ending in /api/v1/// is expected back as /api/v1 without trailing slashes.
        QCOMPARE(client.baseUrl(), base.section('/', 0, 4));
        testsupport::awaitTask(client.del(path));
        QCOMPARE(server.seen.first().method, QByteArray("DELETE"));
        QCOMPARE(server.seen.first().path, seenPath);
        QCOMPARE(server.seen.first().query, seenQuery);
    }

    void successfulReplies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("decoded");

        QTest::newRow("object keeps its key order")
            << 200 << QByteArray(R"({"b":1,"a":[true]})") << R"({"b":1,"a":[true]})";
        // Callers get an object even without a body. A body of blanks is different: it fails as
        // invalid JSON in errorReplies.
        QTest::newRow("204 without body is an empty object") << 204 << QByteArray() << "{}";
        QTest::newRow("201 array") << 201 << QByteArray("[1, 2]") << "[1,2]";
        QTest::newRow("string") << 200 << QByteArray(R"("hi")") << R"("hi")";
        QTest::newRow("null") << 200 << QByteArray("null") << "null";
        // The byte FF becomes U+FFFD, EF BF BD in UTF-8, and the rest of the text survives. The
        // literals are split because the following b is a hex digit and would otherwise join the
        // escape.
        QTest::newRow("malformed UTF-8 is replaced") << 200
                                                     << QByteArray("{\"n\":\"a\xff"
                                                                   "b\"}")
                                                     << "{\"n\":\"a\xef\xbf\xbd"
                                                        "b\"}";
    }
    void successfulReplies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, decoded);

        CannedHttpServer server;
        server.answerAnyPath({status, body, {{"X-Extra", "1"}}});
        ApiClient client({.baseUrl = server.baseUrl()});
        QCOMPARE(client.lastStatusCode(), 0);
        const Json value = testsupport::awaitTask(client.get("/x"));
        QCOMPARE(dumped(value), decoded);
        QCOMPARE(client.lastStatusCode(), status);
        QCOMPARE(client.lastResponseHeaders().value("x-extra"), "1");
    }

    // The rows fix the order in which a message is chosen: message as text or list, then the other
    // text entries except error, then error, then none. A body that is not JSON gives one fixed
    // text, at status 200 as well as at 502.
    void errorReplies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // null: none

        const QString invalid = QStringLiteral("Respuesta inválida del servidor");
        QTest::newRow("2xx that is not JSON") << 200 << QByteArray("<html>ok</html>") << invalid;
        QTest::newRow("error that is not JSON") << 502 << QByteArray("Bad Gateway") << invalid;
        QTest::newRow("blank body is not JSON") << 200 << QByteArray("  ") << invalid;
        QTest::newRow("message text, untrimmed")
            << 400 << QByteArray(R"({"message":" Wrong code ","error":"Bad Request"})")
            << " Wrong code ";
        // The blank entry and the number 3 are dropped, and what remains is joined with line
        // breaks.
        QTest::newRow("message list without blanks")
            << 400 << QByteArray(R"({"message":["first"," ","third",3],"error":"x"})")
            << "first\nthird";
        // zeta comes before alpha as in the body, which an alphabetically sorted object would turn
        // round. The number in statusCode is no text, and error is held back.
        QTest::newRow("other text entries in object order")
            << 422 << QByteArray(R"({"statusCode":422,"zeta":"z!","error":"e","alpha":"a!"})")
            << "z!\na!";
        QTest::newRow("one further entry beside statusCode and error")
            << 409 << QByteArray(R"({"statusCode":409,"error":"Conflict","detail":"taken"})")
            << "taken";
        QTest::newRow("blank message falls through to error")
            << 403 << QByteArray(R"({"message":"  ","error":"Forbidden","n":1})") << "Forbidden";
        QTest::newRow("only error") << 500 << QByteArray(R"({"error":"Internal"})") << "Internal";
        QTest::newRow("nothing usable")
            << 404 << QByteArray(R"({"error":" ","code":7})") << QString();
        QTest::newRow("array gives no message") << 400 << QByteArray(R"(["a","b"])") << QString();
    }
    void errorReplies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);

        CannedHttpServer server;
        server.answerAnyPath({status, body, {}});
        ApiClient client({.baseUrl = server.baseUrl()});
        const auto error = thrown<ApiException>(client.get("/x"));
        QVERIFY(error);
        QCOMPARE(error->statusCode(), status);
        // A null QString in the row stands for no message; isEmpty() would also take in a message
        // that is there but empty.
        QCOMPARE(error->message().has_value(), !message.isNull());
        if (!message.isNull()) {
            QCOMPARE(*error->message(), message);
            QCOMPARE(error->toString(),
                     QStringLiteral("ApiException(%1: %2)").arg(status).arg(message));
        } else {
            QCOMPARE(error->toString(), QStringLiteral("ApiException(%1)").arg(status));
        }
        QCOMPARE(client.lastStatusCode(), status);
    }

    // Of these rows, just the 401 outside /auth/ calls the hook: a rejected sign-in and a 403 do
    // not. In each row the caller still gets the ApiException with its status.
    void unauthorizedHook_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("calls");

        QTest::newRow("401 outside /auth/") << "/user/update-user" << 401 << 1;
        QTest::newRow("401 from sign-in") << "/auth/login" << 401 << 0;
        QTest::newRow("403 outside /auth/") << "/user/update-user" << 403 << 0;
    }
    void unauthorizedHook() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(int, calls);

        CannedHttpServer server;
        server.answerAnyPath({status, R"({"message":"Unauthorized"})", {}});
        int called = 0;
        ApiClient::setUnauthorizedHook([&called] { ++called; });
        ApiClient client({.accessToken = "expired", .baseUrl = server.baseUrl()});
        const auto error = thrown<ApiException>(client.put(path, Json::object()));
        QVERIFY(error);
        QCOMPARE(error->statusCode(), status);
        QCOMPARE(called, calls);
        QCOMPARE(server.seen.size(), 1); // never repeated
    }

    // Requests run on the client's shared state, so a client that goes away (a provider
    // rebuilt on sign-out) leaves its running requests intact.
    void clientMayDieDuringARequest() {
        CannedHttpServer server;
        server.answerAnyPath({200, R"({"a":1})", {}});
        auto client = std::make_unique<ApiClient>(ApiClientOptions{.baseUrl = server.baseUrl()});
        // A QCoro task starts at once and runs up to its first wait, so the request is under way
        // when the client is destroyed on the next line. Awaiting before the reset would leave
        // nothing to test.
        QCoro::Task<Json> running = client->get("/x");
        client.reset();
        QCOMPARE(dumped(testsupport::awaitTask(std::move(running))), R"({"a":1})");
    }

    void injectedHttpClientIsUsed() {
        CannedHttpServer server;
        server.answerAnyPath({});
        QNetworkAccessManager injected;
        QSignalSpy finished(&injected, &QNetworkAccessManager::finished);
        {
            ApiClient::HttpClientScope scope(&injected);
            ApiClient client({.baseUrl = server.baseUrl()});
            testsupport::awaitTask(client.get("/x"));
        }
        QCOMPARE(finished.count(), 1);
        // Built after the scope has ended, so its request must not go through the injected manager
        // and the count stays at 1.
        ApiClient outside({.baseUrl = server.baseUrl()});
        testsupport::awaitTask(outside.get("/x"));
        QCOMPARE(finished.count(), 1);
    }

    void stallBeforeHeadersTimesOut() {
        CannedHttpServer server;
        // An empty optional leaves the request unanswered, so the connection is open but no status
        // line comes.
        server.handler = [](const SeenRequest&) { return std::optional<CannedReply>(); };
        ApiClient client({.baseUrl = server.baseUrl(), .headerTimeout = 100ms});
        const auto error = thrown<NetworkException>(client.get("/survey/waves"));
        QVERIFY(error);
        QCOMPARE(error->message(), "timeout");
        QCOMPARE(error->url(), server.baseUrl() + "/survey/waves");
        QCOMPARE(
            error->toString(),
            QStringLiteral("NetworkException(%1/survey/waves: timeout)").arg(server.baseUrl()));
        const auto events = m_sink->events("app.http.request");
        // A request without a reply is recorded once, with a null status and level warn. In
        // failedReplyIsRecordedTwice a reply does arrive, and there are two events.
        QCOMPARE(events.size(), 1);
        QCOMPARE(text(events[0]["attributes"]["error_type"]), "TimeoutException");
        QVERIFY(events[0]["attributes"]["status"].is_null());
        QCOMPARE(text(events[0]["level"]), "warn");
        QCOMPARE(text(events[0]["outcome"]), "error");
    }

    // The limit covers the status line and headers only: a body that trickles in for longer
    // than the limit still arrives.
    void slowBodyAfterFastHeadersSucceeds() {
        CannedHttpServer server;
        // The body takes about 1.8 s.
        server.trickle("/api/v1/x", {R"({"items":)", R"([1,2,)", R"(3]})"}, 600ms);
        // The limit lies below the body's total time, so a limit on the whole exchange would fail
        // here. The three parts joined must parse as one object.
        ApiClient client({.baseUrl = server.baseUrl(), .headerTimeout = 1000ms});
        const Json value = testsupport::awaitTask(client.get("/x"));
        QCOMPARE(dumped(value), R"({"items":[1,2,3]})");
    }

    void refusedConnection() {
        quint16 port = 0;
        {
            // Listening on port 0 yields a free port; the probe closes at the end of the block, so
            // a connection to that port is then refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        const QString base = QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port);
        ApiClient client({.baseUrl = base});
        const auto error = thrown<NetworkException>(client.get("/x"));
        QVERIFY(error);
        QCOMPARE(error->url(), base + "/x");
        QVERIFY(!error->message().isEmpty());
        const auto events = m_sink->events("app.http.request");
        QCOMPARE(events.size(), 1);
        QCOMPARE(text(events[0]["attributes"]["error_type"]), "SocketException");
        QVERIFY(events[0]["attributes"]["resp_bytes"].is_null());
        QVERIFY(
            g_log.last().startsWith(QStringLiteral("[ApiClient] NETWORK GET %1/x → ").arg(base)));
    }

    // A failure's text is printed by callers: it names neither the sign-in state in a
    // credential path nor any query.
    void failureTextsCarryNoStateOrQuery_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown"); // what the exception names after the origin

        // The segment after user-logged is replaced by :id, and in the next row everything from
        // the question mark on is dropped.
        QTest::newRow("external sign-in state") << "/auth/user-logged/stateSECRET4"
                                                << "/api/v1/auth/user-logged/:id";
        QTest::newRow("query") << "/scheduled-analysis/pending?deviceId=qSECRET5"
                               << "/api/v1/scheduled-analysis/pending";
    }
    void failureTextsCarryNoStateOrQuery() {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
        ApiClient client({.baseUrl = origin + "/api/v1"});
        const auto error = thrown<NetworkException>(client.get(path));
        QVERIFY(error);
        QCOMPARE(error->url(), origin + shown);
        // Gathers the texts a failure produces: both forms of the exception, the last log line and
        // the telemetry. Earlier log lines are left out, as an ordinary request line may show the
        // full URL.
        const QString texts = error->toString() + '\n' + QString::fromUtf8(error->what()) + '\n' +
                              g_log.last() + '\n' + m_sink->lines.join('\n');
        QVERIFY2(!texts.contains("SECRET"), qPrintable(texts));
    }

    // TLS spoken to a plain HTTP peer fails in the handshake.
    void tlsHandshakeFailure() {
        PlainTextPeer server;
        QString base = server.base();
        // The peer speaks plain HTTP and just the scheme changes, so the client opens with a TLS
        // hello and gets HTTP text back, which is no TLS record.
        base.replace("http://", "https://");
        // Long enough for the peer to answer first, as a timeout would give the message "timeout"
        // instead of one starting with "tls: ".
        ApiClient client({.baseUrl = base, .headerTimeout = 5000ms});
        const auto error = thrown<NetworkException>(client.get("/x"));
        QVERIFY(error);
        QVERIFY2(error->message().startsWith("tls: "), qPrintable(error->message()));
        const auto events = m_sink->events("app.http.request");
        QCOMPARE(events.size(), 1);
        QCOMPARE(text(events[0]["attributes"]["error_type"]), "HandshakeException");
    }

    // No peer is involved, yet the attempt still counts as one recorded request, unlike
    // missingBaseUrl, which records nothing.
    void unsupportedSchemeIsAClientError() {
        ApiClient client({.baseUrl = "nope://127.0.0.1/api/v1"});
        const auto error = thrown<NetworkException>(client.get("/x"));
        QVERIFY(error);
        QCOMPARE(error->url(), "nope://127.0.0.1/api/v1/x");
        const auto events = m_sink->events("app.http.request");
        QCOMPARE(events.size(), 1);
        QCOMPARE(text(events[0]["attributes"]["error_type"]), "ClientException");
    }

    // An empty base URL ends the call before a request exists, so the exception has an empty url
    // and names the missing setting. It is still a NetworkException, so callers can handle it with
    // the other connection failures.
    void missingBaseUrl() {
        ApiClient client({.accessToken = "tok", .baseUrl = ""});
        const auto error = thrown<NetworkException>(client.get("/survey/waves"));
        QVERIFY(error);
        QCOMPARE(error->url(), QString());
        QCOMPARE(error->message(), "missing OSTREL_API_BASE_URL");
        QVERIFY(m_sink->lines.isEmpty()); // nothing was sent, nothing recorded
        QVERIFY(g_log.last().startsWith("[ApiClient] NO BASE URL"));
    }

    void telemetryOfOneRequest() {
        CannedHttpServer server;
        server.answerAnyPath({201, R"({"ok":true})", {}});
        ApiClient client({.baseUrl = server.baseUrl()});
        testsupport::awaitTask(
            client.post("/survey/waves/12/module/5", Json{{"answer", "secret text"}}));

        const auto events = m_sink->events("app.http.request");
        QCOMPARE(events.size(), 1);
        const auto& attributes = events[0]["attributes"];
        QStringList keys;
        for (const auto& item : attributes.items()) {
            keys.append(QString::fromStdString(item.key()));
        }
        // Compares names and order; all nine keys are there even when a value is null, as
        // error_type is for this successful request.
        QCOMPARE(keys, (QStringList{"method", "route", "host", "status", "duration_ms", "req_bytes",
                                    "resp_bytes", "error_type", "trace_id"}));
        QCOMPARE(text(attributes["method"]), "POST");
        QCOMPARE(text(attributes["route"]), "/api/v1/survey/waves/:id/module/:id");
        QCOMPARE(text(attributes["host"]), "127.0.0.1");
        QCOMPARE(attributes["status"].get<int>(), 201);
        QCOMPARE(attributes["req_bytes"].get<int>(), int(strlen(R"({"answer":"secret text"})")));
        QCOMPARE(attributes["resp_bytes"].get<int>(), int(strlen(R"({"ok":true})")));
        QVERIFY(attributes["error_type"].is_null());
        QCOMPARE(text(events[0]["outcome"]), "ok");
        QCOMPARE(text(events[0]["level"]), "info");
        QVERIFY(server.seen.first().hasHeader("traceparent"));
        // The form is 00-trace-span-01, so field 1 between dashes is the trace id; the event and
        // the header must name the same trace.
        const QString traceparent = server.seen.first().header("traceparent");
        QCOMPARE(text(attributes["trace_id"]), traceparent.section('-', 1, 1));
    }

    // A reply that ends in ApiException is recorded with its status, then as the error.
    void failedReplyIsRecordedTwice() {
        CannedHttpServer server;
        server.answerAnyPath({404, R"({"message":"Not found"})", {}});
        ApiClient client({.baseUrl = server.baseUrl()});
        QVERIFY(thrown<ApiException>(client.get("/x")));
        const auto events = m_sink->events("app.http.request");
        // The first event describes the HTTP exchange, with status 404 and level info; the second
        // describes the exception, with a null status, its type as error_type and level warn. Code
        // that counts requests by these events has to allow for both.
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0]["attributes"]["status"].get<int>(), 404);
        QCOMPARE(text(events[0]["outcome"]), "error");
        QCOMPARE(text(events[0]["level"]), "info");
        QVERIFY(events[1]["attributes"]["status"].is_null());
        QCOMPARE(text(events[1]["attributes"]["error_type"]), "ApiException");
        QCOMPARE(text(events[1]["level"]), "warn");
    }

    void requestsDuringARunJoinItsTrace() {
        CannedHttpServer server;
        server.answerAnyPath({});
        ApiClient client({.baseUrl = server.baseUrl()});
        // root stands for a run in progress. Requests made while it is set take its trace id but a
        // span id of their own; once the run is cleared, /c starts another trace.
        const SpanRef root = SpanRef::newTrace();
        TelemetryRecorder::instance().setCurrentRun(TelemetryRun{"run-1", root, {}, {}});
        testsupport::awaitTask(client.get("/a"));
        testsupport::awaitTask(client.get("/b"));
        TelemetryRecorder::instance().setCurrentRun(std::nullopt);
        testsupport::awaitTask(client.get("/c"));

        const auto span = [&](int i) {
            return QString::fromLatin1(server.seen[i].header("traceparent")).split('-');
        };
        QCOMPARE(span(0)[1], root.traceId());
        QCOMPARE(span(1)[1], root.traceId());
        QVERIFY(span(0)[2] != span(1)[2]);
        QVERIFY(span(0)[2] != root.spanId());
        QVERIFY(span(2)[1] != root.traceId());
    }

    void responseHeadersAndCookies() {
        CannedHttpServer server;
        server.answerAnyPath({200,
                              "{}",
                              {{"Set-Cookie", "a=1; Path=/"},
                               {"Set-Cookie", "scope_token=sc-77; Max-Age=600; HttpOnly"}}});
        ApiClient client({.baseUrl = server.baseUrl()});
        testsupport::awaitTask(client.post("/auth/scoped-token/refresh", Json::object()));
        const auto headers = client.lastResponseHeaders();
        QCOMPARE(headers.value("content-type"), "application/json");
        // The two Set-Cookie headers are joined by a comma into one text, and the cookie helpers
        // must then find scope_token behind a=1 and its attributes.
        const QString joined = setCookieHeader(headers);
        QCOMPARE(joined, "a=1; Path=/,scope_token=sc-77; Max-Age=600; HttpOnly");
        QCOMPARE(cookieValue(joined, "scope_token"), std::optional<QString>("sc-77"));
        // The time is passed in, so Max-Age=600 gives exactly now plus 600 s, with no time lost
        // between two clock reads.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QCOMPARE(cookieExpiry(joined, "scope_token", now), std::optional(now.addSecs(600)));

        // Reply cookies are not kept and sent back: the client sends only the cookies it sets.
        testsupport::awaitTask(client.get("/x"));
        // This client has no token and no override, so a Cookie header here could come just from
        // the earlier reply.
        QVERIFY(!server.seen.last().hasHeader("cookie"));
    }

    void replySummary_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");

        // The quotes make the body a JSON string and count towards the length: 218 + 2 = 220. One
        // more character gives 221, which is cut to the first 217 plus three dots, 220 again.
        const QByteArray exact = '"' + QByteArray(218, 'x') + '"'; // 220 characters
        const QByteArray over = '"' + QByteArray(219, 'x') + '"';  // 221 characters
        QTest::newRow("220 characters unchanged") << exact << QString::fromLatin1(exact);
        QTest::newRow("221 characters cut") << over << QString::fromLatin1(over.left(217)) + "...";
        QTest::newRow("whitespace runs collapse")
            << QByteArray("{\n  \"a\":\t 1 }\n") << R"({ "a": 1 })";
    }
    void replySummary() {
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        CannedHttpServer server;
        server.answerAnyPath({200, body, {}});
        ApiClient client({.baseUrl = server.baseUrl()});
        testsupport::awaitTask(client.get("/x"));
        const QString expected =
            QStringLiteral("[ApiClient] 200 GET %1/x → %2").arg(server.baseUrl(), logged);
        QVERIFY2(g_log.contains(expected), qPrintable(g_log.join('\n')));
    }

    // A redirect to another origin would carry the bearer header, the session cookie and (307,
    // 308) the body to whatever host it names: it fails instead, and the other host sees nothing.
    void crossOriginRedirectSendsNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("target"); // "port": another port, "scheme": https, same port

        // The refusal does not depend on the status: each of the five redirect codes is tried with
        // a body, followed by a GET and a change of scheme alone.
        for (int status : {301, 302, 303, 307, 308}) {
            QTest::addRow("%d POST to another port", status) << status << "POST"
                                                             << "port";
        }
        QTest::newRow("GET to another port") << 302 << "GET"
                                             << "port";
        QTest::newRow("same host, other scheme") << 307 << "POST"
                                                 << "scheme";
    }
    void crossOriginRedirectSendsNothing() {
        QFETCH(int, status);
        QFETCH(QString, method);
        QFETCH(QString, target);

        testsupport::CannedHttpServer service;
        testsupport::CannedHttpServer other;
        // The scheme row keeps host and port and swaps http for https, which is already another
        // origin. The token in the target's query marks text that must not show up in the failure.
        const QString elsewhere = target == "port"
                                      ? other.baseUrl() + "/steal?token=q-SECRET"
                                      : QString(service.baseUrl()).replace("http://", "https://") +
                                            "/steal?token=q-SECRET";
        service.answer("/api/v1/auth/login", {status, "{}", {{"Location", elsewhere.toLatin1()}}});
        service.answer("/api/v1/survey/waves",
                       {status, "{}", {{"Location", elsewhere.toLatin1()}}});
        ApiClient client({.accessToken = "tok-SECRET", .baseUrl = service.baseUrl()});

        const auto error =
            method == "POST"
                ? thrown<NetworkException>(client.post(
                      "/auth/login", Json{{"email", "a@b.c"}, {"password", "pw-SECRET"}}))
                : thrown<NetworkException>(client.get("/survey/waves?page=q-QUERY"));
        QVERIFY(error);
        QVERIFY(other.seen.isEmpty());
        QCOMPARE(service.seen.size(), 1); // asked once, never repeated elsewhere
        QVERIFY(!error->url().isEmpty());
        // The loop keeps the last failure line. "steal" is in the target's path and q-QUERY in the
        // request's own query, so the line may name neither where the redirect led nor what was
        // asked.
        QString failureLine;
        for (const QString& line : g_log) {
            if (line.startsWith("[ApiClient] NETWORK")) {
                failureLine = line;
            }
        }
        QVERIFY2(!failureLine.isEmpty(), qPrintable(g_log.join('\n')));
        for (const QString& secret : QStringList{"q-SECRET", "q-QUERY", "steal"}) {
            QVERIFY2(!failureLine.contains(secret), qPrintable(failureLine));
            QVERIFY2(!error->toString().contains(secret), qPrintable(error->toString()));
        }
        const auto events = m_sink->events("app.http.request");
        QCOMPARE(events.size(), 1);
        QVERIFY(events[0]["attributes"]["status"].is_null());
        QCOMPARE(text(events[0]["outcome"]), "error");
    }

    // Within the service's own origin a redirect is followed, the body with it on 307/308.
    void sameOriginRedirectIsFollowed_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("followedMethod");
        QTest::addColumn<QByteArray>("followedBody");

        QTest::newRow("307 keeps method and body")
            << 307 << QByteArray("POST") << QByteArray(R"({"answer":1})");
        QTest::newRow("308 keeps method and body")
            << 308 << QByteArray("POST") << QByteArray(R"({"answer":1})");
        // With 303 the new request is a GET without the body, as HTTP defines it; 307 and 308
        // repeat the POST unchanged.
        QTest::newRow("303 turns into GET") << 303 << QByteArray("GET") << QByteArray();
    }
    void sameOriginRedirectIsFollowed() {
        QFETCH(int, status);
        QFETCH(QByteArray, followedMethod);
        QFETCH(QByteArray, followedBody);

        testsupport::CannedHttpServer service;
        // Qt 6.4 now and then flags a redirect followed on a kept-alive connection of this
        // server as failed, though the new request succeeds: the redirect closes it.
        service.answer("/api/v1/old",
                       {status, "{}", {{"Location", "/api/v1/new"}, {"Connection", "close"}}});
        service.answer("/api/v1/new", {200, R"({"moved":true})", {}});
        ApiClient client({.accessToken = "tok-1", .baseUrl = service.baseUrl()});
        const Json value = testsupport::awaitTask(client.post("/old", Json{{"answer", 1}}));
        QCOMPARE(dumped(value), R"({"moved":true})");
        QCOMPARE(service.seen.size(), 2);
        QCOMPARE(service.seen[1].path, "/api/v1/new");
        QCOMPARE(service.seen[1].method, followedMethod);
        QCOMPARE(service.seen[1].body, followedBody);
        // The bearer header goes with the followed request, which stays within the origin the
        // token was already sent to.
        QCOMPARE(service.seen[1].header("authorization"), QByteArray("Bearer tok-1"));
    }

    // Secrets travel in headers, bodies, cookies and the sign-in state of the URL; none of
    // them may reach the log or the telemetry lines.
    void logsAndTelemetryCarryNoSecrets() {
        // Each marker is planted in a different carrier: bearer token, sign-in password, one-time
        // code, URL segment, cookie and new password. The texts differ, so a failure shows which
        // one got out.
        const QStringList secrets{"tok-SECRET-1", "pw-SECRET-2", "otp-SECRET-3",
                                  "stateSECRET4", "sc-SECRET-5", "newpw-SECRET-6"};
        CannedHttpServer server;
        // The reply repeats secrets in its body and its headers, so showing either as received in
        // the log would fail the test.
        server.answerAnyPath({200,
                              R"({"accessToken":"tok-SECRET-1","refreshToken":"tok-SECRET-1"})",
                              {{"Set-Cookie", "scope_token=sc-SECRET-5; Max-Age=60"},
                               {"Authorization", "Bearer tok-SECRET-1"}}});
        ApiClient client({.accessToken = "tok-SECRET-1", .baseUrl = server.baseUrl()});

        testsupport::awaitTask(
            client.post("/auth/login", Json{{"email", "a@b.c"}, {"password", "pw-SECRET-2"}}));
        testsupport::awaitTask(client.post("/auth/verify-otp", Json{{"code", "otp-SECRET-3"}}));
        testsupport::awaitTask(
            client.put("/user/update-password", Json{{"password", "newpw-SECRET-6"}}));
        // The next request is an ordinary one whose reply headers are logged, so the body is now
        // harmless while the cookie and bearer values in the headers must still stay out of the
        // log.
        server.answerAnyPath({200,
                              R"({"waves":[]})",
                              {{"Set-Cookie", "access_token=tok-SECRET-1"},
                               {"Authorization", "Bearer tok-SECRET-1"}}});
        testsupport::awaitTask(client.get("/survey/waves")); // reply headers are logged here
        // The server's own message quotes two secrets, so the log must name the status without it;
        // the expected line ends in ApiException(401).
        server.answerAnyPath(
            {401, R"({"message":"stateSECRET4 is not valid for otp-SECRET-3"})", {}});
        QVERIFY(thrown<ApiException>(client.get("/auth/user-logged/stateSECRET4")));

        const QString all = g_log.join('\n') + '\n' + m_sink->lines.join('\n');
        for (const QString& secret : secrets) {
            QVERIFY2(!all.contains(secret), qPrintable(secret + " leaked in:\n" + all));
        }
        // QStringList::contains compares whole lines, so these entries must end right after the
        // path, with no reply summary behind them, and show no host.
        QVERIFY(g_log.contains("[ApiClient] POST /api/v1/auth/login"));
        QVERIFY(g_log.contains("[ApiClient] 200 POST /api/v1/auth/login"));
        QVERIFY(g_log.contains("[ApiClient] PUT /api/v1/user/update-password"));
        QVERIFY(g_log.contains("[ApiClient] GET /api/v1/auth/user-logged/:id"));
        QVERIFY(g_log.contains(
            "[ApiClient] ERROR GET /api/v1/auth/user-logged/:id → ApiException(401)"));
        // Ordinary requests keep their full URL and show the reply headers.
        QVERIFY(g_log.contains(
            QStringLiteral("[ApiClient] GET %1/survey/waves").arg(server.baseUrl())));
        // Without this check, a client that logged no headers at all would pass the search for
        // secrets.
        QVERIFY(std::any_of(g_log.cbegin(), g_log.cend(), [](const QString& line) {
            return line.startsWith("[ApiClient] headers={") && line.contains("content-type");
        }));
    }
};

// QTEST_GUILESS_MAIN gives a QCoreApplication, whose event loop the network classes need. The moc
// output is included because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstApiClient)
#include "tst_api_client.moc"
