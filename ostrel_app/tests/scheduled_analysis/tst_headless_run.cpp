// The headless run in this process: its run log, its use of the device token store and of the
// run lock, against the stand-in service (own process) and the laid-out reference agent, or a
// canned service for refusals the stand-in never gives.

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_storage.h"
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_api.h"
#include "ostrel_app/services/analysis_run_lock.h"
#include "ostrel_app/services/scheduled_analysis_runner.h"

#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"
#include "testsupport/memory_secure_store.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrel;
using testsupport::awaitTask;
using testsupport::CannedHttpServer;
using testsupport::CannedReply;

namespace {

const QString kPassword = QStringLiteral("Ostrel-demo1");

using MemoryStore = testsupport::MemorySecureStore;

// One run's world: a state directory, a token store and the options pointing at them.
struct RunFixture {
    // The order of the members matters: preferences takes its path from dir, and the token store
    // keeps a pointer to preferences, so both must be built earlier and destroyed later than what
    // uses them.
    QTemporaryDir dir;
    QSettings preferences{dir.filePath("prefs.ini"), QSettings::IniFormat};
    std::shared_ptr<MemoryStore> secure = std::make_shared<MemoryStore>();
    std::shared_ptr<DeviceTokenStore> tokens = std::make_shared<DeviceTokenStore>(
        std::make_shared<SafeSecureStorage>(secure, &preferences));
    HeadlessRunOptions options;

    // Sets only what the tests have in common. The service address, the agent, the lock and, where
    // needed, the clock are filled in by each test before it calls runScheduledAnalysis.
    RunFixture() {
        QDir().mkpath(dir.filePath("home"));
        options.stateDirectory = dir.filePath("state");
        QDir().mkpath(options.stateDirectory);
        options.tokenStore = tokens;
        options.tailPoll = std::chrono::milliseconds(100);
    }

    // Waits until the token is saved, so a run started next finds it.
    void storeToken(DeviceToken token) { awaitTask(tokens->save(std::move(token))); }

    // Empty when no token was stored or the run has cleared it, which is how the tests tell a
    // dropped token from a kept one.
    std::optional<DeviceToken> storedToken() { return awaitTask(tokens->read()); }

    // The reference agent laid out beside the app, with this fixture's home to analyse.
    PythonAgentServiceOptions agentOptions(const QString& apiBaseUrl) const {
        PythonAgentServiceOptions agent;
        agent.apiBaseUrl = apiBaseUrl;
        // The system environment is the base so that the agent's interpreter can still be found.
        // HOME is then replaced, which gives the agent the fixture's empty directory to analyse
        // instead of the user's own.
        agent.environment = QProcessEnvironment::systemEnvironment();
        agent.environment.insert("OSTREL_APP_RESOURCES", qEnvironmentVariable("OSTREL_BIN_DIR"));
        agent.environment.insert("HOME", dir.filePath("home"));
        return agent;
    }

    // The run log without its time stamps.
    QStringList messages(const QString& scheduleId) const {
        QFile file(scheduledRunLogPath(options.stateDirectory, scheduleId));
        // No log yet gives an empty list, so a comparison fails on its size.
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        // Matches a stamp with milliseconds and the one space after it; a stamp in another format
        // counts as missing.
        static const QRegularExpression stamp(
            QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3} )"));
        QStringList out;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            if (raw.isEmpty()) {
                continue;
            }
            const QString line = QString::fromUtf8(raw);
            const auto match = stamp.match(line);
            // A line without a proper stamp is kept but marked, so "started" on its own becomes
            // "<no stamp> started" and fails the comparison instead of passing unnoticed.
            out << (match.hasMatch() ? line.mid(match.capturedLength()) : "<no stamp> " + line);
        }
        return out;
    }
};

DeviceToken validToken(const QString& scopeToken = QStringLiteral("scope-old")) {
    return DeviceToken{scopeToken, "user-1", "device-1",
                       QDateTime::currentDateTimeUtc().addDays(10)};
}

} // namespace

class TstHeadlessRun : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    QProcess m_service;
    QString m_base; // http://127.0.0.1:PORT/api/v1
    QString m_deviceId = QSysInfo::machineHostName();
    QString m_userId;
    ScheduledAnalysisItem m_schedule;

    // Reads the state file while the service is running; if it cannot be read or parsed, the
    // result is an empty object and the checks on it fail.
    QJsonObject serviceState() const {
        QFile file(m_data.filePath("state.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

private slots:
    void initTestCase() {
        const QString program = qEnvironmentVariable("OSTREL_BIN_DIR") + "/ostrel_standin";
        // Port 0 lets the system choose a free port, so this test does not compete with others for
        // a fixed one. The port is then taken from the service's first line.
        m_service.start(program, {"--port", "0", "--data", m_data.path(), "--reset"});
        QVERIFY2(m_service.waitForStarted(10000), qPrintable(program));
        // Waits for a complete line, since reading earlier could return half an address.
        QTRY_VERIFY_WITH_TIMEOUT(m_service.canReadLine(), 20000);
        const QString first = QString::fromUtf8(m_service.readLine()).trimmed();
        const auto match = QRegularExpression("listening on (http://\\S+)").match(first);
        QVERIFY2(match.hasMatch(), qPrintable(first));
        m_base = match.captured(1) + "/api/v1";

        // Signed in once, as the window would be: a scope token and a daily schedule here.
        AuthApi auth(QStringLiteral("en"), m_base);
        const LoginResponse session = awaitTask(auth.signIn("ana.demo@ostrel.test", kPassword));
        m_userId = session.user.id;
        auto client = std::make_shared<ApiClient>(
            ApiClientOptions{.accessToken = session.tokens.accessToken, .baseUrl = m_base});
        ScheduledAnalysisApi schedules(client, [] { return std::optional<QString>("UTC"); });
        const ScheduleChoice daily{ScanFrequency::daily, QTime(3, 0), std::nullopt};
        m_schedule = awaitTask(schedules.create(m_deviceId, daily));
        // The tests below build on this: the schedule is not due by the real clock and becomes due
        // only for a run whose clock is set past this time.
        QVERIFY(m_schedule.nextRunAt && *m_schedule.nextRunAt > QDateTime::currentDateTimeUtc());
    }

    // A device token of its own for each run: a refresh replaces the token it used, so one
    // handed from test to test would make each depend on the one before.
    DeviceToken freshDeviceToken() {
        // Signs in again instead of keeping the session from initTestCase, so the token depends on
        // nothing an earlier test did.
        AuthApi auth(QStringLiteral("en"), m_base);
        const LoginResponse session = awaitTask(auth.signIn("ana.demo@ostrel.test", kPassword));
        auto client = std::make_shared<ApiClient>(
            ApiClientOptions{.accessToken = session.tokens.accessToken, .baseUrl = m_base});
        const QString scope = awaitTask(ScopedTokenApi(client).create()).token;
        // The expiry is chosen here and not taken from the service's reply; it only has to lie
        // ahead of the run's clock.
        return DeviceToken{scope, m_userId, m_deviceId,
                           QDateTime::currentDateTimeUtc().addDays(10)};
    }

    void cleanupTestCase() {
        m_service.terminate();
        m_service.waitForFinished(5000);
    }

    // Status 0 means that the service must not be asked at all. "last" is the start of the second
    // log line, and "cleared" says whether the store is empty afterwards, which also holds for the
    // row that never stored a token.
    void tokenProblemsStopBeforeTheAgent_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("expiresInDays");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("no token") << false << 1 << 0 << QByteArray() << "device_token_missing"
                                  << true;
        // An expired token is reported but stays in the store.
        QTest::newRow("expired") << true << -1 << 0 << QByteArray()
                                 << "device_token_expired expired=" << false;
        QTest::newRow("409 without message")
            << true << 1 << 409 << QByteArray("{}")
            << "device_token_rejected status=409 message=<none> cleared" << true;
        // The JSON escape decodes to a line break, which the log must turn into a space: otherwise
        // one entry would spread over two lines, the second without a stamp.
        QTest::newRow("401 with message")
            << true << 1 << 401 << QByteArray(R"({"message":"scope\nrevoked"})")
            << "device_token_rejected status=401 message=scope revoked cleared" << true;
        QTest::newRow("403") << true << 1 << 403 << QByteArray(R"({"message":"no"})")
                             << "device_token_rejected status=403 message=no cleared" << true;
        // A server error says nothing about the token itself, so it is kept for the next run,
        // unlike after 401, 403 and 409.
        QTest::newRow("500 keeps the token")
            << true << 1 << 500 << QByteArray(R"({"message":"down"})")
            << "device_token_refresh_failed ApiException status=500 message=down" << false;
    }

    void tokenProblemsStopBeforeTheAgent() {
        QFETCH(bool, stored);
        QFETCH(int, expiresInDays);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, last);
        QFETCH(bool, cleared);
        CannedHttpServer service;
        service.answer("/api/v1/auth/scoped-token/refresh", CannedReply{status, body, {}});
        RunFixture f;
        f.options.apiBaseUrl = service.baseUrl();
        // Kept in a variable because the expired row compares the logged time with it to the
        // millisecond.
        const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(expiresInDays);
        if (stored) {
            f.storeToken(DeviceToken{"scope-old", "user-1", "device-1", expiry});
        }
        // The lock file lies in the fixture's directory, so a run elsewhere on the machine cannot
        // hold it.
        AnalysisRunLock lock(f.dir.filePath("run.lock"));
        f.options.lock = &lock;
        awaitTask(runScheduledAnalysis("s1", f.options));

        const QStringList log = f.messages("s1");
        // Exactly two lines show that the run ended at the token: a later stage, such as the agent
        // getting ready, would have added its own.
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(0), QStringLiteral("started"));
        QVERIFY2(log.at(1).startsWith(last), qPrintable(log.at(1)));
        // Only the expired row has a negative number of days, and there the whole line is known,
        // not just its start.
        if (expiresInDays < 0) {
            QCOMPARE(log.at(1), last + expiry.toString(Qt::ISODateWithMs));
        }
        // A refused refresh is asked for once and not repeated.
        QCOMPARE(service.seen.size(), status == 0 ? 0 : 1);
        if (status != 0) {
            // The stored token travels as the scope_token cookie.
            QCOMPARE(service.seen.at(0).header("cookie"), QByteArray("scope_token=scope-old"));
        }
        QCOMPARE(!f.storedToken().has_value(), cleared);
        // The lock must be free after an early end too, or the next run would wait for nothing.
        QVERIFY(!lock.isHeld());
    }

    void aDueScheduleRunsOnce() {
        RunFixture f;
        // Kept so that the stored token can be compared with it after the run.
        const DeviceToken issued = freshDeviceToken();
        f.storeToken(issued);
        f.options.apiBaseUrl = m_base;
        f.options.agent = f.agentOptions(m_base);
        // The service's next run time has come, as far as this run's clock goes.
        const QDateTime due = m_schedule.nextRunAt->addSecs(60);
        // Captured by value, so the clock stands still at this moment for the whole run.
        f.options.now = [due] { return due; };
        AnalysisRunLock lock(f.dir.filePath("run.lock"));
        f.options.lock = &lock;
        // The reference agent does a real analysis here, so the wait is far longer than in the
        // tests that stop early.
        awaitTask(runScheduledAnalysis(m_schedule.id, f.options), std::chrono::seconds(240));

        const QStringList log = f.messages(m_schedule.id);
        // The size is checked before the lines are indexed, since an index past the end would
        // abort the test program. On failure the whole log is printed.
        QVERIFY2(log.size() == 7, qPrintable(log.join('\n')));
        QCOMPARE(log.at(0), QStringLiteral("started"));
        // The expiry differs from run to run, so only its beginning is compared.
        QVERIFY(log.at(1).startsWith("device_token_refreshed expires=20"));
        QCOMPARE(
            log.mid(2),
            (QStringList{"agent_ready device=" + m_deviceId, "request GET /scheduled-analysis",
                         "schedules_listed total=1",
                         "analysis_started device=" + m_deviceId + " schedule=" + m_schedule.id,
                         "analysis_completed schedule=" + m_schedule.id}));

        // The service saw an automatic analysis of this device, now validating, and the run.
        const QJsonObject state = serviceState();
        bool validating = false;
        for (const auto& entry : state.value("analyses").toArray()) {
            const QJsonObject analysis = entry.toObject();
            // All three values must belong to the same analysis.
            validating |= analysis.value("type").toString() == "automatic" &&
                          analysis.value("status").toString() == "validating" &&
                          analysis.value("deviceId").toString() == m_deviceId;
        }
        QVERIFY(validating);
        bool executed = false;
        for (const auto& entry : state.value("schedules").toArray()) {
            // Ties the execution time to this schedule; an entry not yet executed has no string
            // there and does not count.
            executed |= entry.toObject().value("id").toString() == m_schedule.id &&
                        entry.toObject().value("lastExecutedAt").isString();
        }
        QVERIFY(executed);

        // The refreshed token replaced the old one, for the same user and device.
        const auto token = f.storedToken();
        // A different token than the one handed in shows that the run saved the result of the
        // refresh, not just used it.
        QVERIFY(token && token->scopeToken != issued.scopeToken);
        QCOMPARE(token->userId, m_userId);
        QCOMPARE(token->deviceId, m_deviceId);
    }

    // An empty id stands for the shared schedule, which the test puts in.
    void aScheduleThatDoesNotApplyRunsNothing_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("last");
        QTest::newRow("not due") << ""
                                 << "schedule_not_due next=";
        QTest::newRow("not found") << "no-such-schedule"
                                   << "schedule_not_found device=";
    }

    void aScheduleThatDoesNotApplyRunsNothing() {
        QFETCH(QString, id);
        QFETCH(QString, last);
        if (id.isEmpty()) {
            id = m_schedule.id;
        }
        RunFixture f;
        // Both rows get a usable token, so the run passes the token stage and ends because of the
        // schedule.
        f.storeToken(freshDeviceToken());
        f.options.apiBaseUrl = m_base;
        f.options.agent = f.agentOptions(m_base);
        AnalysisRunLock lock(f.dir.filePath("run.lock"));
        f.options.lock = &lock;
        // No clock is set here, so the real time applies and the shared schedule still lies ahead.
        awaitTask(runScheduledAnalysis(id, f.options), std::chrono::seconds(120));
        const QStringList log = f.messages(id);
        // A due run logs five lines up to and including the list of schedules; here the sixth
        // gives the reason for stopping, where a due run would log "analysis_started".
        QVERIFY2(log.size() == 6, qPrintable(log.join('\n')));
        QCOMPARE(log.at(4), QStringLiteral("schedules_listed total=1"));
        QVERIFY2(log.at(5).startsWith(last), qPrintable(log.at(5)));
    }

    // A schedule is marked executed only after a completed analysis; every other end leaves it
    // due for the next timer. The service is canned here: it answers what the stand-in never
    // would on demand.
    void onlyACompletedRunMarksTheSchedule_data() {
        // Each row changes one condition of the completed run and leaves the others as they are,
        // so the log, the marking and the last report can be traced to that condition.
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("upload");   // status of the agent's device-analysis call
        QTest::addColumn<int>("executed"); // status of markExecuted
        QTest::addColumn<bool>("agentStarts");
        QTest::addColumn<QString>("last"); // the run log's last line starts so
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("reported"); // the last analysis state sent, "" for none

        QTest::newRow("completed") << true << 200 << 200 << true << "analysis_completed schedule=s1"
                                   << true << "validating";
        // The schedule's time has passed in every row, so here the inactive flag alone makes it
        // not due, and no analysis state is sent.
        QTest::newRow("inactive schedule")
            << false << 200 << 200 << true << "schedule_not_due next=" << false << "";
        // The service would accept the marking with 200, yet it must not be asked, because the
        // agent's analysis ended in an error.
        QTest::newRow("agent answer other than completed")
            << true << 404 << 200 << true << "analysis_finished status=error schedule=s1" << false
            << "error";
        // "marked" is true because the request is made, even though it is refused. The refusal
        // then turns the last reported state into "error".
        QTest::newRow("marking executed fails")
            << true << 200 << 500 << true
            << "analysis_failed ApiException status=500 message=down schedule=s1" << true
            << "error";
        // The run ends before any analysis exists, so there is no state to report.
        QTest::newRow("agent cannot start")
            << true << 200 << 200 << false
            << "run_failed AgentServiceException: Agent interpreter not found" << false << "";
    }
    void onlyACompletedRunMarksTheSchedule() {
        QFETCH(bool, active);
        QFETCH(int, upload);
        QFETCH(int, executed);
        QFETCH(bool, agentStarts);
        QFETCH(QString, last);
        QFETCH(bool, marked);
        QFETCH(QString, reported);

        CannedHttpServer service;
        const QString scoped = "/api/v1/scoped-analysis";
        // The new token arrives in the cookie with a lifetime of 3600 seconds; the body is an
        // empty object.
        service.answer(
            "/api/v1/auth/scoped-token/refresh",
            CannedReply{200, "{}", {{"Set-Cookie", "scope_token=scope-new; Max-Age=3600"}}});
        // The next run lies an hour back by the real clock, so the schedule is due unless the row
        // makes it inactive.
        const QJsonObject schedule{
            {"id", "s1"},
            {"deviceId", m_deviceId},
            {"frequency", "daily"},
            {"timeOfDay", "03:00"},
            {"isActive", active},
            {"status", "ready"},
            {"nextRunAt", QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODate)}};
        service.answer(scoped + "/scheduled-analysis",
                       CannedReply{200, QJsonDocument(QJsonArray{schedule}).toJson(), {}});
        service.answer(scoped + "/analysis-state", CannedReply{200, "{}", {}});
        service.answer(scoped + "/device-analysis", CannedReply{upload, "{}", {}});
        // A success returns the schedule, as JSON the client can read; a failure returns the
        // message that the log line is expected to repeat.
        service.answer(scoped + "/scheduled-analysis/s1/executed",
                       CannedReply{executed,
                                   executed == 200 ? QJsonDocument(schedule).toJson()
                                                   : QByteArray(R"({"message":"down"})"),
                                   {}});

        RunFixture f;
        f.storeToken(validToken());
        f.options.apiBaseUrl = service.baseUrl();
        // The run and the agent get the same base address, so service.seen holds the requests of
        // both in one list.
        f.options.agent = f.agentOptions(service.baseUrl());
        if (!agentStarts) {
            // An interpreter path that does not exist makes the start fail, whatever Python the
            // machine has.
            f.options.agent->environment.insert("OSTREL_PYTHON", "/nonexistent/python3");
        }
        AnalysisRunLock lock(f.dir.filePath("run.lock"));
        f.options.lock = &lock;
        awaitTask(runScheduledAnalysis("s1", f.options), std::chrono::seconds(240));

        const QStringList log = f.messages("s1");
        QVERIFY2(!log.isEmpty() && log.last().startsWith(last), qPrintable(log.join('\n')));
        // Counts requests by path whatever the answer was, so a refused marking counts as asked.
        const auto asked = [&](const QString& path) {
            return std::count_if(service.seen.cbegin(), service.seen.cend(),
                                 [&](const auto& seen) { return seen.path == path; });
        };
        QCOMPARE(asked(scoped + "/scheduled-analysis/s1/executed") > 0, marked);
        // Goes through the requests in the order they arrived and keeps the last state, or an
        // empty string if there was none. It is a function because the retried comparison below
        // has to evaluate it afresh each time.
        const auto lastReport = [&] {
            QString status;
            for (const auto& seen : service.seen) {
                if (seen.path == scoped + "/analysis-state") {
                    status = QJsonDocument::fromJson(seen.body).object().value("status").toString();
                }
            }
            return status;
        };
        // Reports that are not awaited may still be on their way.
        QTRY_COMPARE(lastReport(), reported);
        QVERIFY(!lock.isHeld());
    }

    // Another process holds the run lock: the run waits, retries and goes on once it is free.
    void waitsForAnotherProcessHoldingTheLock() {
        RunFixture f;
        const QString lockFile = f.dir.filePath("run.lock");
        // One process that holds the lock itself (flock(1) would leave it to a child).
        QProcess holder;
        // The script prints only after it has the lock and flushes at once, so the first output
        // proves that the lock is held. The sleep keeps it held until the test kills the process,
        // and limits how long it could linger.
        holder.start("python3", {"-c",
                                 "import fcntl, sys, time\n"
                                 "f = open(sys.argv[1], 'w')\n"
                                 "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                 "print('locked', flush=True)\n"
                                 "time.sleep(120)\n",
                                 lockFile});
        QVERIFY(holder.waitForStarted(5000));
        QVERIFY(holder.waitForReadyRead(10000));
        // Confirms that AnalysisRunLock respects a lock taken with flock by another process;
        // without that the run below would have nothing to wait for.
        QVERIFY(!AnalysisRunLock(lockFile).tryAcquire());

        int pauses = 0;
        AnalysisRunLockWaitSettings wait;
        // Replaces the real waiting time. The first pause changes nothing, so the next attempt
        // fails as well; the second one ends the holder, and the attempt after it succeeds.
        wait.pause = [&](std::chrono::milliseconds) -> QCoro::Task<> {
            if (++pauses == 2) {
                holder.kill();
                // Waits for the process to be gone, since its lock is released only then and the
                // next attempt follows immediately.
                holder.waitForFinished(5000);
            }
            co_return;
        };
        AnalysisRunLock lock(lockFile, wait);
        f.options.lock = &lock; // no token stored: the locked part stops right away
        awaitTask(runScheduledAnalysis("s1", f.options));
        // The waiting is logged once although there were two pauses.
        QCOMPARE(f.messages("s1"), (QStringList{"started", "lock_wait: another analysis is running",
                                                "device_token_missing"}));
        QCOMPARE(pauses, 2);
        QVERIFY(!lock.isHeld());
    }

    void givesUpWhenTheLockStaysTaken() {
        RunFixture f;
        const QString lockFile = f.dir.filePath("run.lock");
        // A second lock object on the same file plays the other run, in this same process, and
        // keeps the lock until the test ends.
        AnalysisRunLock other(lockFile);
        const auto held = other.tryAcquire();
        QVERIFY(held);
        AnalysisRunLockWaitSettings wait;
        // With no waiting time allowed, the run gives up after its first failed attempt instead of
        // pausing.
        wait.maxWait = std::chrono::milliseconds(0);
        AnalysisRunLock lock(lockFile, wait);
        f.options.lock = &lock;
        f.storeToken(validToken());
        awaitTask(runScheduledAnalysis("s1", f.options));
        QCOMPARE(f.messages("s1"), (QStringList{"started", "lock_wait: another analysis is running",
                                                "lock_wait_timeout giving_up"}));
        // The token is handled only once the lock is held, so giving up leaves it as it was.
        QVERIFY(f.storedToken().has_value());
    }

    void theLogIsAppendedAndNamedSafely() {
        RunFixture f;
        AnalysisRunLock lock(f.dir.filePath("run.lock"));
        f.options.lock = &lock;
        // The slash and the space each become an underscore while the dots stay, so "../team 42"
        // gives "scheduled-.._team_42.log". The file therefore lands in the state directory and
        // not in its parent.
        awaitTask(runScheduledAnalysis("../team 42", f.options));
        // The second run must add to the log of the first: two lines each make the four compared
        // below.
        awaitTask(runScheduledAnalysis("../team 42", f.options));
        QVERIFY(QFile::exists(f.options.stateDirectory + "/scheduled-.._team_42.log"));
        QCOMPARE(f.messages("../team 42"), (QStringList{"started", "device_token_missing",
                                                        "started", "device_token_missing"}));
    }

    // The row holds a number for the kind of error, and the test builds the matching exception
    // from it.
    void describesRunErrors_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("api") << 0 << "ApiException status=502 message=<none>";
        QTest::newRow("network") << 1 << "NetworkException url=http://x/api/v1/a detail=refused";
        QTest::newRow("other") << 2 << "runtime_error: broken";
    }

    void describesRunErrors() {
        QFETCH(int, kind);
        std::exception_ptr error;
        if (kind == 0) {
            error = std::make_exception_ptr(ApiException(502, std::nullopt));
        } else if (kind == 1) {
            error = std::make_exception_ptr(NetworkException("http://x/api/v1/a", "refused"));
        } else {
            // An exception of no special kind is described by its type name without the namespace,
            // followed by its text.
            error = std::make_exception_ptr(std::runtime_error("broken"));
        }
        // Compares with the "text" column of the current row.
        QTEST(describeRunError(error), "text");
    }

    void scopedBaseUrl() {
        // Both trailing slashes are removed before the path is added; otherwise the address would
        // contain empty segments and not match the service's paths.
        QCOMPARE(scopedAnalysisBaseUrl("https://h/api/v1//"),
                 QStringLiteral("https://h/api/v1/scoped-analysis"));
    }
};

// The runs need an event loop for processes and network but no window, so a core application is
// enough.
QTEST_GUILESS_MAIN(TstHeadlessRun)
#include "tst_headless_run.moc"
