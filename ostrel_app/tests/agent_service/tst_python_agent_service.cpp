/*
 * Checks the service that launches the Python agent, talks to it over HTTP and shuts it down. The
 * first tests call the launch helpers alone: path merging, the child's environment, and the choice
 * of interpreter and script. The rest run a real process, mostly a scripted agent in a temporary
 * resources folder. Tests steer it through files in that folder, which hold its replies or make it
 * exit, and read back its request and launch logs. The last test runs the build's reference agent
 * on a small folder of files.
 */
#include "ostrel_app/core/api_client.h"
#include "ostrel_app/services/python_agent_service.h"
#include "testsupport/await_task.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrel;
using namespace std::chrono_literals;
using testsupport::awaitTask;

using EnvMap = QMap<QString, QString>;

namespace {

QString sourceDir() {
    return qEnvironmentVariable("OSTREL_SOURCE_DIR");
}

// Creates missing parent folders and replaces an existing file. A failed check here returns only
// from this helper, but the running test is still marked as failed.
void touch(const QString& path, const QByteArray& content = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A resources folder holding the scripted agent as ostrel_agents/agent_main.py.
class ScriptedAgent {
public:
    // QFile::copy does not create folders, so the agent folder has to exist first.
    ScriptedAgent() {
        QDir().mkpath(agentDir());
        QFile::copy(sourceDir() + "/ostrel_app/tests/agent_service/scripted_agent.py",
                    agentDir() + "/agent_main.py");
    }

    QString resources() const { return m_dir.path(); }
    QString agentDir() const { return m_dir.path() + "/ostrel_agents"; }

    PythonAgentServiceOptions options() const {
        PythonAgentServiceOptions options;
        // Tests compare this address with the request body and the upload request, so a change
        // here has to be made there too.
        options.apiBaseUrl = "http://127.0.0.1:9/api/v1";
        options.environment = QProcessEnvironment::systemEnvironment();
        options.environment.insert("OSTREL_APP_RESOURCES", resources());
        // Short intervals keep the polling tests quick; the service asks for its agent's health
        // every 20 ms at start and every 10 ms while it waits for a busy agent.
        options.healthWait = 5s;
        options.healthPoll = 20ms;
        options.busyPoll = 10ms;
        return options;
    }

    // Replaces the whole reply table. Each key is "METHOD path" and holds a list of [status, body,
    // content type] entries; a second entry, as for the retried analysis, is the answer to the
    // second request.
    void setReplies(const QByteArray& json) const {
        QFile file(agentDir() + "/replies.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    // The presence of this file makes the next launch end with exit code 3, until the test deletes
    // it.
    void failOnLaunch() const { touch(agentDir() + "/exit3"); }

    // "METHOD path" and body of every request the agent accepted, in order.
    QList<QPair<QString, QString>> requests() const {
        QList<QPair<QString, QString>> out;
        QFile file(agentDir() + "/requests.log");
        // No log file simply means no requests so far, which gives an empty list.
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                // The text after the last newline is an empty piece and holds no request.
                if (!line.isEmpty()) {
                    const QJsonObject o = QJsonDocument::fromJson(line).object();
                    out.append({o["key"].toString(), o["body"].toString()});
                }
            }
        }
        return out;
    }

    QStringList keys() const {
        QStringList out;
        for (const auto& r : requests()) {
            out.append(r.first);
        }
        return out;
    }

    // Called after the start, so the startup health checks do not appear in the exact request
    // lists that tests compare.
    void clearRequests() const { QFile::remove(agentDir() + "/requests.log"); }

    // The log gets one line per launch, so counting newlines counts launches; no file yet means
    // zero.
    int launches() const {
        QFile file(agentDir() + "/launches.log");
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    }

private:
    // Deleted with this object. The tests create the agent before the service, so the folder
    // outlives the service that runs a script from it.
    QTemporaryDir m_dir;
};

// Gives the service's own message where there is one and the standard text for other exceptions.
// The pointer must not be null, since rethrowing a null one is undefined; callers check that
// first.
QString messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AgentServiceException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

const QByteArray kAnalysisAnswer = R"({"analysis_id": "a-1", "status": "completed",
    "started_at": "2026-12-15T05:00:00Z", "completed_at": "2026-12-15T05:01:00Z"})";

} // namespace

class TestPythonAgentService : public QObject {
    Q_OBJECT

private slots:
    void mergePathList_data();
    void mergePathList();
    void environment_data();
    void environment();
    void interpreter();
    void locatesScript();

    void concurrentStartsLaunchOneProcess();
    void healthBeforeStart();
    void answerDecoding_data();
    void answerDecoding();
    void busyAnalysisCancelsAndRetries();
    void busyAfterCancelGivesUp();
    void exitCodeBecomesLastError();
    void stopShutsDownAndForgetsPort();

    void referenceAgent();
};

void TestPythonAgentService::mergePathList_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("expected");
    // The inherited list splits at the colons into " /usr/bin ", an empty piece, the shipped
    // folder and " /bin ". Blanks are trimmed, the empty piece is dropped and the folder already
    // placed first is not repeated.
    QTest::newRow("blanks, empty entry, duplicate") << "/res/ostrel_python/bin"
                                                    << " /usr/bin ::/res/ostrel_python/bin: /bin "
                                                    << "/res/ostrel_python/bin:/usr/bin:/bin";
    QTest::newRow("nothing inherited") << "/a"
                                       << ""
                                       << "/a";
    // "/c" stays before "/b": the inherited order decides which program is found first, so it must
    // not be sorted.
    QTest::newRow("keeps order") << "/a"
                                 << "/c:/b"
                                 << "/a:/c:/b";
}

void TestPythonAgentService::mergePathList() {
    QFETCH(QString, first);
    QFETCH(QString, existing);
    QFETCH(QString, expected);
    QCOMPARE(agent_launch::mergePathList(first, existing), expected);
}

void TestPythonAgentService::environment_data() {
    QTest::addColumn<QStringList>("shipped"); // folders created under the resources and HOME
    QTest::addColumn<QString>("inheritedLibraries");
    QTest::addColumn<EnvMap>("expected"); // "" = absent; {R}/{H} = the roots
    // The rules folder exists under HOME, yet no rules path is expected here; the variable appears
    // only in the last row, which also ships the ClamAV folders.
    QTest::newRow("bare resources")
        << QStringList{"home/.ostrel/yara_rules"} << QString()
        << EnvMap{{"OSTREL_APP_RESOURCES", "{R}"}, {"PYTHONHOME", ""},
                  {"LD_LIBRARY_PATH", ""},         {"OSTREL_CLAMAV_ROOT", ""},
                  {"OSTREL_YARA_RULES_PATH", ""},  {"OSTREL_API_BASE_URL", "http://svc/api/v1"}};
    QTest::newRow("shipped python")
        << QStringList{"res/ostrel_python/bin", "res/ostrel_python/lib"} << "/usr/lib"
        << EnvMap{{"PYTHONHOME", "{R}/ostrel_python"},
                  {"PYTHONNOUSERSITE", "1"},
                  {"PATH", "{R}/ostrel_python/bin:/usr/bin:/bin"},
                  {"LD_LIBRARY_PATH", "{R}/ostrel_python/lib:/usr/lib"}};
    // Only the Python lib folder exists here, without bin, so the library path gains an entry
    // while PATH stays as inherited. No clamscan program is created either, so its variable must
    // be absent. The inherited " /usr/lib : " shrinks to "/usr/lib".
    QTest::newRow("clamav before python before inherited")
        << QStringList{"res/ostrel_python/lib", "res/ostrel_clamav/lib",
                       "res/ostrel_clamav/database", "home/.ostrel/yara_rules"}
        << " /usr/lib : "
        << EnvMap{{"OSTREL_CLAMAV_ROOT", "{R}/ostrel_clamav"},
                  {"OSTREL_CLAMAV_DATABASE", "{R}/ostrel_clamav/database"},
                  {"OSTREL_CLAMSCAN_PATH", ""},
                  {"OSTREL_YARA_RULES_PATH", "{H}/.ostrel/yara_rules"},
                  {"PATH", "/usr/bin:/bin"},
                  {"LD_LIBRARY_PATH", "{R}/ostrel_clamav/lib:{R}/ostrel_python/lib:/usr/lib"}};
}

void TestPythonAgentService::environment() {
    QFETCH(QStringList, shipped);
    QFETCH(QString, inheritedLibraries);
    QFETCH(EnvMap, expected);
    QTemporaryDir dir;
    const QString res = dir.path() + "/res";
    const QString home = dir.path() + "/home";
    // The first row creates nothing below the resources folder, so the folder itself has to be
    // made here.
    QDir().mkpath(res);
    for (const QString& folder : shipped) {
        QDir().mkpath(dir.path() + "/" + folder);
    }
    QProcessEnvironment base;
    base.insert("PATH", "/usr/bin:/bin");
    base.insert("HOME", home);
    // A variable the launch code knows nothing about, to show that the inherited environment is
    // passed on.
    base.insert("KEEP", "me");
    // Null and empty differ: a null QString, as in the first row, leaves the variable unset.
    if (!inheritedLibraries.isNull()) {
        base.insert("LD_LIBRARY_PATH", inheritedLibraries);
    }
    const QString token(64, QLatin1Char('a'));
    const auto env = agent_launch::environment(base, res, "http://svc/api/v1", token);
    QCOMPARE(env.value("KEEP"), QString("me"));
    QCOMPARE(env.value("OSTREL_AGENT_TOKEN"), token);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QString want = it.value();
        want.replace("{R}", res).replace("{H}", home);
        // Absence is checked with contains, because value() gives an empty string both for an
        // unset variable and for one set to nothing.
        if (want.isEmpty()) {
            QVERIFY2(!env.contains(it.key()), qPrintable(it.key()));
        } else {
            QCOMPARE(env.value(it.key()), want);
        }
    }

    // Without a resources directory only the token is added.
    const auto bare = agent_launch::environment(base, std::nullopt, "http://svc", token);
    // One key more than the base also means that the API address is not set here, although it was
    // passed in.
    QCOMPARE(bare.keys().size(), base.keys().size() + 1);
    QCOMPARE(bare.value("OSTREL_AGENT_TOKEN"), token);
}

void TestPythonAgentService::interpreter() {
    QTemporaryDir dir;
    touch(dir.path() + "/ostrel_python/bin/python3");
    QProcessEnvironment env;
    // The file created above is enough for the shipped interpreter to be chosen; without a
    // resources folder the plain name is left to a PATH lookup.
    QCOMPARE(agent_launch::interpreter(env, dir.path()), dir.path() + "/ostrel_python/bin/python3");
    QCOMPARE(agent_launch::interpreter(env, std::nullopt), QString("python3"));
    env.insert("OSTREL_PYTHON", "  ");
    // An override of blanks only counts as not set.
    QCOMPARE(agent_launch::interpreter(env, std::nullopt), QString("python3"));
    env.insert("OSTREL_PYTHON", "/opt/py/bin/python3.11");
    // A real override wins even though a shipped interpreter exists in the folder.
    QCOMPARE(agent_launch::interpreter(env, dir.path()), QString("/opt/py/bin/python3.11"));

    // The override is what the service really starts.
    ScriptedAgent agent;
    // The wrapper leaves a marker file next to itself and then hands its arguments to python3.
    // With exec the interpreter takes over the same process, so the service still watches and
    // stops the agent itself.
    touch(agent.resources() + "/python-wrapper",
          "#!/bin/sh\necho used > \"$(dirname \"$0\")/wrapper-used\"\nexec python3 \"$@\"\n");
    // A file written through QFile is not executable by default, so the wrapper could not be
    // started without this.
    QFile::setPermissions(agent.resources() + "/python-wrapper",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto options = agent.options();
    options.environment.insert("OSTREL_PYTHON", agent.resources() + "/python-wrapper");
    PythonAgentService service(options);
    awaitTask(service.start());
    QVERIFY(QFile::exists(agent.resources() + "/wrapper-used"));
    awaitTask(service.dispose());
}

void TestPythonAgentService::locatesScript() {
    QTemporaryDir dir;
    QProcessEnvironment env;
    // An override that names no directory falls back to the program's folder.
    env.insert("OSTREL_APP_RESOURCES", dir.path() + "/missing");
    // The override names a folder that does not exist, so the second argument is used instead.
    QCOMPARE(agent_launch::resourcesDirectory(env, dir.path()), std::optional<QString>(dir.path()));
    env.insert("OSTREL_APP_RESOURCES", dir.path());
    QCOMPARE(agent_launch::resourcesDirectory(env, "/nonexistent"),
             std::optional<QString>(dir.path()));

    // The calls go from the last choice to the first: each file added below outranks the earlier
    // ones, which stay in place. With no script at all, the last choice is still returned, and
    // that path appears in the error message further down.
    QCOMPARE(agent_launch::scriptPath(dir.path(), dir.path()),
             dir.path() + "/agents/agent_main.py");
    touch(dir.path() + "/apps/main/agents/agent_main.py");
    QCOMPARE(agent_launch::scriptPath(dir.path(), dir.path()),
             dir.path() + "/apps/main/agents/agent_main.py");
    touch(dir.path() + "/ostrel_agents/agent_main.py");
    QCOMPARE(agent_launch::scriptPath(dir.path(), dir.path()),
             dir.path() + "/ostrel_agents/agent_main.py");

    // A missing script fails the start, and the next start tries again.
    QTemporaryDir empty;
    PythonAgentServiceOptions options;
    options.environment = QProcessEnvironment::systemEnvironment();
    options.environment.insert("OSTREL_APP_RESOURCES", empty.path());
    // The working folder is searched too, so it is set to the empty folder; otherwise a script
    // near the place the test runs from could be found.
    options.currentDir = empty.path();
    PythonAgentService service(options);
    // The second round must fail with the same message, which shows that the first failure leaves
    // no half-started state behind.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            awaitTask(service.start());
            QFAIL("start succeeded without a script");
        } catch (const AgentServiceException& e) {
            QCOMPARE(e.message(),
                     "Agent script not found at " + empty.path() + "/agents/agent_main.py");
        }
    }
}

void TestPythonAgentService::concurrentStartsLaunchOneProcess() {
    ScriptedAgent agent;
    PythonAgentService service(agent.options());
    // Set up before the start, so that the agent's first event is not missed.
    QSignalSpy events(&service, &PythonAgentService::scanEvent);
    // Both starts are issued before either is awaited. QCoro tasks run at once up to their first
    // suspension, so the second call meets a start still in progress. The lambda stays in a
    // variable because its coroutine reaches the captured service through the lambda object.
    auto both = [&service]() -> QCoro::Task<> {
        auto first = service.start();
        auto second = service.start();
        co_await std::move(first);
        co_await std::move(second);
    };
    awaitTask(both());
    QVERIFY(service.port() > 0);
    QCOMPARE(agent.launches(), 1);
    // With a running agent this only reports its health; the launch count below stays at 1.
    const AgentHealth health = awaitTask(service.ensureStarted());
    QCOMPARE(health.status, AgentRunStatus::idle);
    QCOMPARE(agent.launches(), 1);
    QTRY_VERIFY(!events.isEmpty());
    QCOMPARE(events.first().first().value<ScanEvent>().message,
             QString("scripted agent listening"));
    awaitTask(service.dispose());
}

// None of these calls may launch the agent. They answer for a missing one instead: unavailable,
// nothing cancelled, no bundle.
void TestPythonAgentService::healthBeforeStart() {
    ScriptedAgent agent;
    PythonAgentService service(agent.options());
    const AgentHealth health = awaitTask(service.getHealth());
    QCOMPARE(health.status, AgentRunStatus::unavailable);
    QCOMPARE(health.lastError, std::optional<QString>("Agent is not started"));
    QCOMPARE(awaitTask(service.cancelScan()), false);
    QCOMPARE(awaitTask(service.getBundleStatus()).available, false);
    QCOMPARE(agent.launches(), 0);
}

void TestPythonAgentService::answerDecoding_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code"); // -1: none
    QTest::newRow("error key") << 500 << R"({"error": "disk full"})"
                               << "Agent request failed with HTTP 500: disk full" << 500;
    // When a body has both keys, "message" is shown and "error" is dropped.
    QTest::newRow("message wins") << 503 << R"({"error": "e", "message": "busy"})"
                                  << "Agent request failed with HTTP 503: busy" << 503;
    QTest::newRow("empty body") << 500 << ""
                                << "Agent request failed with HTTP 500" << 500;
    // Text that is not JSON is shown as it is, with the blanks and the newline around it trimmed.
    QTest::newRow("plain text") << 502 << "  upstream gone \n"
                                << "Agent request failed with HTTP 502: upstream gone" << 502;
    // An object with neither key is shown whole, so the detail is not lost.
    QTest::newRow("object without detail keys")
        << 404 << R"({"x": 1})"
        << R"(Agent request failed with HTTP 404: {"x": 1})" << 404;
    // The request itself succeeded, so the error carries no HTTP status, written here as -1.
    QTest::newRow("array answer") << 200 << "[1, 2]"
                                  << "Agent returned invalid JSON" << -1;
}

void TestPythonAgentService::answerDecoding() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, message);
    QFETCH(int, code);
    ScriptedAgent agent;
    QJsonObject replies;
    replies["GET /device/info"] = QJsonArray{QJsonArray{status, body, "application/json"}};
    agent.setReplies(QJsonDocument(replies).toJson());
    PythonAgentService service(agent.options());
    try {
        // The test never calls start: the scripted status can only come back if this call launched
        // the agent itself.
        awaitTask(service.getAgentDeviceInfo());
        QFAIL("the call succeeded");
    } catch (const AgentServiceException& e) {
        QCOMPARE(e.message(), message);
        QCOMPARE(e.statusCode().value_or(-1), code);
    }
    // A failing bundle status is "not available", not an error.
    replies["GET /bundle/status"] = replies["GET /device/info"];
    agent.setReplies(QJsonDocument(replies).toJson());
    QCOMPARE(awaitTask(service.getBundleStatus()).available, false);
    awaitTask(service.dispose());
}

void TestPythonAgentService::busyAnalysisCancelsAndRetries() {
    ScriptedAgent agent;
    auto options = agent.options();
    // The uploader below writes to this list by reference, so it is declared before the service
    // and outlives it.
    QList<AgentLogUploadRequest> uploads;
    options.logUploader = [&uploads](AgentLogUploadRequest request) -> QCoro::Task<> {
        uploads.append(request);
        co_return;
    };
    PythonAgentService service(options);
    awaitTask(service.start());
    QJsonObject replies;
    // The first analysis request is refused with 409, and the second, sent after the cancel,
    // succeeds.
    replies["POST /analysis"] =
        QJsonArray{QJsonArray{409, R"({"error": "conflict"})", "application/json"},
                   QJsonArray{200, QString::fromUtf8(kAnalysisAnswer), "application/json"}};
    replies["POST /scan/cancel"] =
        QJsonArray{QJsonArray{200, R"({"cancelled": true})", "application/json"}};
    // Scanning and finalizing both count as busy and only idle ends the wait, which gives the
    // three health requests in the list below.
    replies["GET /health"] =
        QJsonArray{QJsonArray{200, R"({"status": "scanning"})", "application/json"},
                   QJsonArray{200, R"({"status": "finalizing"})", "application/json"},
                   QJsonArray{200, R"({"status": "idle"})", "application/json"}};
    agent.setReplies(QJsonDocument(replies).toJson());
    agent.clearRequests();

    AgentAnalysisCall call;
    call.request.paths = {"/data"};
    call.analysisId = "a-1";
    call.accessToken = "access";
    call.deviceId = "host-1";
    // An empty user id and a missing scope token are both left out of the request, which leaves
    // the seven keys counted below.
    call.userId = "";
    call.scopeToken = std::nullopt;
    call.traceparent = "00-trace";
    const AgentAnalysisResult result = awaitTask(service.runAnalysis(call));
    QCOMPARE(result.analysisId, QString("a-1"));
    QCOMPARE(result.status, ScanStatus::completed);

    QCOMPARE(agent.keys(), (QStringList{"POST /analysis", "POST /scan/cancel", "GET /health",
                                        "GET /health", "GET /health", "POST /analysis"}));
    const auto requests = agent.requests();
    // The retry must send the same bytes as the first try, so both requests stand for one analysis
    // with one id.
    QCOMPARE(requests.first().second, requests.last().second);
    QCOMPARE(QJsonDocument::fromJson(requests.first().second.toUtf8()).object().keys().size(), 7);
    // Key order as the agent receives it.
    const QString body = requests.first().second;
    QStringList order;
    // The order is checked in the raw text, because a parsed QJsonObject returns its keys sorted
    // and would hide it.
    for (const char* key :
         {"\"scan\"", "\"analysis_id\"", "\"device_id\"", "\"include_app_inventory\"",
          "\"access_token\"", "\"traceparent\"", "\"api_base_url\""}) {
        order.append(QString::number(body.indexOf(QLatin1String(key))));
    }
    // A key that is not found has position -1 and fails the comparison, so this loop also proves
    // that all seven are present.
    for (int i = 1; i < order.size(); ++i) {
        QVERIFY2(order[i - 1].toInt() >= 0 && order[i - 1].toInt() < order[i].toInt(),
                 qPrintable(body));
    }
    QVERIFY(!body.contains("user_id"));
    QVERIFY(body.contains("\"api_base_url\":\"http:/"
                          "/127.0.0.1:9/api/v1\""));

    // The upload is not part of the awaited analysis, so the test polls for it.
    QTRY_COMPARE(uploads.size(), 1);
    QCOMPARE(uploads.first().accessToken, std::optional<QString>("access"));
    QCOMPARE(uploads.first().deviceId, std::optional<QString>("host-1"));
    QCOMPARE(uploads.first().apiBaseUrl, QString("http://127.0.0.1:9/api/v1"));

    // A failed analysis uploads nothing.
    replies["POST /analysis"] = QJsonArray{QJsonArray{500, "", "text/plain"}};
    agent.setReplies(QJsonDocument(replies).toJson());
    QVERIFY_THROWS_EXCEPTION(AgentServiceException, awaitTask(service.runAnalysis(call)));
    // Gives an upload queued by mistake the chance to run before the count is checked again.
    QCoreApplication::processEvents();
    QCOMPARE(uploads.size(), 1);
    awaitTask(service.dispose());
}

void TestPythonAgentService::busyAfterCancelGivesUp() {
    ScriptedAgent agent;
    auto options = agent.options();
    // The agent never becomes idle here, so this short limit decides how long the test takes.
    options.busyWait = 300ms;
    PythonAgentService service(options);
    awaitTask(service.start());
    QJsonObject replies;
    replies["POST /analysis"] = QJsonArray{QJsonArray{409, "{}", "application/json"}};
    replies["POST /scan/cancel"] =
        QJsonArray{QJsonArray{200, R"({"cancelled": false})", "application/json"}};
    replies["GET /health"] =
        QJsonArray{QJsonArray{200, R"({"status": "scanning"})", "application/json"}};
    agent.setReplies(QJsonDocument(replies).toJson());
    agent.clearRequests();
    try {
        awaitTask(service.runAnalysis(AgentAnalysisCall{}));
        QFAIL("the analysis succeeded");
    } catch (const AgentServiceException& e) {
        // The original 409 stays available to the caller, although its text is replaced by a
        // message for the user.
        QCOMPARE(e.statusCode(), std::optional<int>(409));
        QCOMPARE(e.message(), QString("El agente todavía está finalizando el análisis anterior. "
                                      "Vuelve a intentarlo en unos segundos."));
    }
    // Giving up means that no second analysis request is sent after the wait.
    QCOMPARE(agent.keys().count("POST /analysis"), 1);
    QCOMPARE(agent.keys().count("POST /scan/cancel"), 1);
    awaitTask(service.dispose());
}

void TestPythonAgentService::exitCodeBecomesLastError() {
    ScriptedAgent agent;
    agent.failOnLaunch();
    PythonAgentService service(agent.options());
    QSignalSpy events(&service, &PythonAgentService::scanEvent);
    // Runs the start at once and keeps its exception, so that the checks below run outside a catch
    // block. A start that succeeds gives a null pointer, which the next check rejects.
    const auto error = [&] {
        try {
            awaitTask(service.start());
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    }();
    QVERIFY(error);
    QCOMPARE(messageOf(error), QString("Agent did not pass healthcheck: Agent exited with code 3"));
    // The start's message wraps the reason, while lastError keeps the bare reason.
    QCOMPARE(service.lastError(), std::optional<QString>("Agent exited with code 3"));
    QVERIFY(!events.isEmpty());
    QCOMPARE(events.first().first().value<ScanEvent>().message, QString("cannot open the scanner"));

    // The old port stays until the next start: health goes there and fails.
    QVERIFY(service.port() > 0);
    QVERIFY_THROWS_EXCEPTION(NetworkException, awaitTask(service.getHealth()));

    // The next start launches again.
    QFile::remove(agent.agentDir() + "/exit3");
    awaitTask(service.start());
    // The failed launch is counted too: the script logs it before it exits.
    QCOMPARE(agent.launches(), 2);
    awaitTask(service.dispose());
}

void TestPythonAgentService::stopShutsDownAndForgetsPort() {
    ScriptedAgent agent;
    PythonAgentService service(agent.options());
    awaitTask(service.start());
    agent.clearRequests();
    awaitTask(service.stop());
    // Stopping sends exactly one request and does not ask for the health again.
    QCOMPARE(agent.keys(), QStringList{"POST /shutdown"});
    QCOMPARE(service.port(), 0);
    // With the port back at 0 the service answers as it did before the first start.
    QCOMPARE(awaitTask(service.getHealth()).status, AgentRunStatus::unavailable);
    // Stopped is not disposed: a start launches a new agent.
    awaitTask(service.start());
    QCOMPARE(agent.launches(), 2);
    awaitTask(service.dispose());
    // Disposing is final, unlike stopping: a later start is refused instead of launching a third
    // agent.
    QVERIFY_THROWS_EXCEPTION(AgentServiceException, awaitTask(service.start()));
}

void TestPythonAgentService::referenceAgent() {
    const QString bin = qEnvironmentVariable("OSTREL_BIN_DIR");
    QVERIFY(QFile::exists(bin + "/ostrel_agents/agent_main.py"));
    PythonAgentServiceOptions options;
    options.apiBaseUrl = "http://127.0.0.1:9/api/v1";
    options.environment = QProcessEnvironment::systemEnvironment();
    // The build's output folder serves as the resources folder, so the agent laid out there is
    // used; the waits keep their defaults.
    options.environment.insert("OSTREL_APP_RESOURCES", bin);
    PythonAgentService service(options);
    QSignalSpy events(&service, &PythonAgentService::scanEvent);

    const AgentHealth health = awaitTask(service.ensureStarted());
    QCOMPARE(health.status, AgentRunStatus::idle);

    // The agent refuses a wrong token.
    QNetworkAccessManager network;
    QNetworkRequest wrong(QUrl(QString("http://127.0.0.1:%1/health").arg(service.port())));
    // The right length but not the service's own token, so the 401 is about the value and not the
    // shape.
    wrong.setRawHeader("X-Agent-Token", QByteArray(64, 'f'));
    std::unique_ptr<QNetworkReply> reply(network.get(wrong));
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);

    QTemporaryDir fixture;
    // Three files, one of them binary and two in a subfolder: the count of 3 below shows that the
    // scan goes into subfolders.
    touch(fixture.path() + "/a.txt", "alpha");
    touch(fixture.path() + "/sub/b.bin", QByteArray(4096, 'b'));
    touch(fixture.path() + "/sub/c.txt", "gamma");
    AgentAnalysisCall call;
    call.request.paths = {fixture.path()};
    call.analysisId = newAnalysisId();
    // A real scan by a real Python process, so it gets a limit of its own of two minutes.
    const AgentAnalysisResult result = awaitTask(service.runAnalysis(call), 120s);
    QCOMPARE(result.analysisId, call.analysisId);
    // Nothing listens on the service port: the analysis never reached the service, so it is
    // not a success, and the files it looked at are still there to show.
    QCOMPARE(result.status, ScanStatus::error);
    QVERIFY(!result.collectionErrors.isEmpty());
    QVERIFY(result.collectionErrors.last().message.contains("could not be sent to the service"));
    QVERIFY(result.scanResult.has_value());
    QCOMPARE(result.toScanResult().filesScanned, 3);
    QVERIFY(!events.isEmpty());

    // The analysis has ended, so there is nothing left to cancel.
    QCOMPARE(awaitTask(service.cancelScan()), false);
    awaitTask(service.dispose());
    QCOMPARE(service.port(), 0);
}

QTEST_GUILESS_MAIN(TestPythonAgentService)
#include "tst_python_agent_service.moc"
