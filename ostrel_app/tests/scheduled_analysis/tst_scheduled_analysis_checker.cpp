/*
 * Runs a ScheduledAnalysisChecker in simulated surroundings and checks what it asks of them.
 * Fixture supplies the dependencies: timers moved by hand, a canned schedule service, a run lock
 * on a temporary file and an analysis function that records each lease. A check passes its skip
 * conditions and takes the lock, asks for the pending schedules, then runs them in turn and marks
 * the completed ones executed. The later tests follow syncClosedAppRuns() and the retry it keeps
 * armed while it cannot succeed. Expectations rest on the fixture's counters and on the checker's
 * log lines, collected in g_traces.
 */
#include "ostrel_app/core/api_client.h"
#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_storage.h"
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_api.h"
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_checker.h"

#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"
#include "testsupport/manual_timer_source.h"

#include <QCoro/QCoroSignal>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrel;
using testsupport::awaitTask;
using testsupport::CannedHttpServer;
using testsupport::CannedReply;

namespace {

// Holds the log lines since init() last cleared it, so each test sees its own. It is global
// because a Qt message handler is a plain function and cannot carry state.
QStringList g_traces;

void collectTraces(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // The category is a C string; wrapping it compares the characters, not the pointers. Messages
    // of other categories are dropped, so the exact comparison in skipsWithoutAnyRequest() is not
    // disturbed by library output.
    if (QByteArray(context.category) == "ostrel.schedules.checker") {
        g_traces << message;
    }
}

// Lets a test hold a running analysis open until it says so.
class Gate : public QObject {
    Q_OBJECT
public:
    bool open = true;
    void release() {
        open = true;
        emit opened();
    }
signals:
    void opened();
};

// Keeps nothing: a read after a write still answers NotFound. It lets a DeviceTokenStore be built
// without touching the machine's real key store.
class NullStore final : public SecureStore {
public:
    QCoro::Task<SecureStoreResult> read(QString) override {
        co_return SecureStoreResult{SecureStoreResult::Status::NotFound, {}, {}, {}};
    }
    QCoro::Task<SecureStoreResult> write(QString, QString) override {
        co_return SecureStoreResult{};
    }
    QCoro::Task<SecureStoreResult> remove(QString) override { co_return SecureStoreResult{}; }
};

// The checker's world: a dashboard state the test edits, a run lock on a temporary file, the
// schedule calls against a canned service, and a record of what the controller was asked.
struct Fixture {
    // Comes first because the lock and the settings take their paths from it. Members are
    // destroyed in reverse, so the folder is removed after both are gone.
    QTemporaryDir dir;
    std::shared_ptr<testsupport::ManualTimerSource> timers =
        std::make_shared<testsupport::ManualTimerSource>();
    CannedHttpServer service;
    AnalysisRunLock lock{dir.filePath("run.lock")};
    bool signedIn = true;
    ScheduleCheckView view{QStringLiteral("ana-laptop"), true, false, ScanStatus::idle,
                           AgentRunStatus::idle,         true};
    QList<AnalysisRunLeasePtr> leasesSeen;
    QList<AnalysisStartOutcome> outcomes; // next outcomes, `started` when empty
    QList<ScanStatus> ends;               // how the next runs end, `completed` when empty
    std::function<void()> duringRun;      // runs while the controller is "analysing"
    Gate gate;
    int invalidations = 0;
    int provisionerCalls = 0;
    QStringList taps;
    QSettings prefs{dir.filePath("prefs.ini"), QSettings::IniFormat};
    std::shared_ptr<DeviceTokenProvisioner> provisioner;
    std::function<QCoro::Task<bool>()> hasSchedules = []() -> QCoro::Task<bool> {
        co_return false;
    };

    // The functions capture the fixture and read it at call time, so a test can change the view or
    // its queues after the checker is built. For the same reason the fixture must outlive the
    // checker, and each test declares it first.
    ScheduledAnalysisCheckerDeps deps() {
        ScheduledAnalysisCheckerDeps d;
        d.timers = timers;
        d.isSignedIn = [this] { return signedIn; };
        d.dashboard = [this] { return view; };
        d.tryAcquire = [this] { return lock.tryAcquire(); };
        d.api = [this] {
            ApiClientOptions options;
            options.baseUrl = service.baseUrl();
            options.accessToken = QStringLiteral("access");
            return std::make_shared<ScheduledAnalysisApi>(std::make_shared<ApiClient>(options),
                                                          [] { return std::optional<QString>(); });
        };
        // Plays the controller. The lease is recorded before any waiting, so leasesSeen also
        // counts a run still held at the gate. duringRun then changes the scene, and the outcome
        // and end are taken from their queues last. The coroutine uses its captured pointer again
        // after the gate opens, so the function object has to live until the run has ended.
        d.runAnalysis = [this](AnalysisRunLeasePtr lease) -> QCoro::Task<ScheduledRunEnd> {
            leasesSeen << lease;
            if (duringRun) {
                duringRun();
            }
            if (!gate.open) {
                co_await qCoro(&gate, &Gate::opened);
            }
            ScheduledRunEnd end;
            end.outcome = outcomes.isEmpty() ? AnalysisStartOutcome::started : outcomes.takeFirst();
            end.status = ends.isEmpty() ? ScanStatus::completed : ends.takeFirst();
            co_return end;
        };
        d.invalidateSchedules = [this] { ++invalidations; };
        // Counted even when the provisioner is null, which is how
        // signedOutRetriesWithoutRequests() sees each retry.
        d.provisioner = [this] {
            ++provisionerCalls;
            return provisioner;
        };
        d.hasSchedules = [this] { return hasSchedules(); };
        // This step succeeds on each call, so a result of retrying has to come from elsewhere: a
        // missing provisioner or a failing hasSchedules.
        d.backgroundSync = []() -> QCoro::Task<ClosedAppRuns> { co_return ClosedAppRuns::ready; };
        d.recordTap = [this](const QString& target) { taps << target; };
        return d;
    }

    void answerPending(const QByteArray& body, int status = 200) {
        service.answer("/api/v1/scheduled-analysis/pending", CannedReply{status, body, {}});
    }

    // Lists method and path in order of arrival. The query is left out and checked apart where it
    // matters.
    QStringList requests() const {
        QStringList out;
        for (const auto& seen : service.seen) {
            out << QString::fromLatin1(seen.method) + " " + seen.path;
        }
        return out;
    }
};

} // namespace

class TstScheduledAnalysisChecker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The category's debug level is switched on so that traces at that level reach the handler
        // installed next.
        QLoggingCategory::setFilterRules("ostrel.schedules.checker.debug=true");
        qInstallMessageHandler(collectTraces);
    }

    void init() { g_traces.clear(); }

    void skipsWithoutAnyRequest_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("canStart");
        QTest::addColumn<bool>("lockHeld");
        QTest::addColumn<QString>("reason");
        QTest::newRow("signed out") << false << "ana-laptop" << true << false << "signed out";
        QTest::newRow("no device")
            << true << "" << true << false << "the agent has not reported the device";
        QTest::newRow("analysis running") << true << "ana-laptop" << false << false
                                          << "an analysis is running or the agent is not ready";
        QTest::newRow("lock held") << true << "ana-laptop" << true << true
                                   << "the run lock is held (a background run in progress?)";
    }

    void skipsWithoutAnyRequest() {
        QFETCH(bool, signedIn);
        QFETCH(QString, device);
        QFETCH(bool, canStart);
        QFETCH(bool, lockHeld);
        QFETCH(QString, reason);
        Fixture f;
        // A due schedule is waiting, so a check that went on in spite of the skip condition would
        // show up as a request and a run.
        f.answerPending(R"([{"id":"s1"}])");
        f.signedIn = signedIn;
        f.view.deviceId = device.isEmpty() ? std::nullopt : std::optional<QString>(device);
        f.view.canStartAnalysis = canStart;
        AnalysisRunLock other(f.dir.filePath("run.lock"));
        // A second lock object on the same file plays the background run. The lease stays in held
        // to the end of the test, since dropping it could free the lock before the check.
        const auto held = lockHeld ? other.tryAcquire() : nullptr;
        ScheduledAnalysisChecker checker(f.deps());
        awaitTask(checker.check());
        QCOMPARE(g_traces, QStringList{"[ScheduledAnalysisChecker] skipped: " + reason});
        QVERIFY(f.service.seen.isEmpty());
        QVERIFY(f.leasesSeen.isEmpty());
        QVERIFY(!checker.isChecking());
        QVERIFY(!f.lock.isHeld());
    }

    void runsDueSchedulesWithItsLease() {
        Fixture f;
        f.answerPending(R"([{"id":"s1"},{"id":"s2"}])");
        f.service.answer("/api/v1/scheduled-analysis/s1/executed", CannedReply{200, "{}", {}});
        f.service.answer("/api/v1/scheduled-analysis/s2/executed", CannedReply{200, "{}", {}});
        ScheduledAnalysisChecker checker(f.deps());
        awaitTask(checker.check());

        QCOMPARE(f.leasesSeen.size(), 2);
        // One lease covers the whole check: both runs get the same object, so the lock is not
        // given up between them.
        QVERIFY(f.leasesSeen.at(0) && f.leasesSeen.at(0) == f.leasesSeen.at(1));
        QVERIFY(f.leasesSeen.at(0)->isReleased()); // released once the check ended
        QVERIFY(!f.lock.isHeld());
        QCOMPARE(f.requests(), (QStringList{"GET /api/v1/scheduled-analysis/pending",
                                            "POST /api/v1/scheduled-analysis/s1/executed",
                                            "POST /api/v1/scheduled-analysis/s2/executed"}));
        QCOMPARE(f.service.seen.at(0).query, QStringLiteral("deviceId=ana-laptop"));
        QCOMPARE(f.taps,
                 (QStringList{"scheduled_analysis.triggered", "scheduled_analysis.triggered"}));
        QCOMPARE(f.invalidations, 1);
        QVERIFY(g_traces.contains("[ScheduledAnalysisChecker] pending device=ana-laptop due=2"));
        QVERIFY(g_traces.contains("[ScheduledAnalysisChecker] run outcome=started schedule=s2"));
    }

    void stopsTheLoop_data() {
        QTest::addColumn<int>("stop");
        QTest::addColumn<int>("runs");
        QTest::addColumn<int>("marked");
        // Here the first run never started, so nothing is marked. In the other two rows the run
        // completes and is marked, and the changed state then stops the loop before s2.
        QTest::newRow("controller busy elsewhere") << 0 << 1 << 0;
        QTest::newRow("user analysis started meanwhile") << 1 << 1 << 1;
        QTest::newRow("agent finalizing") << 2 << 1 << 1;
    }

    void stopsTheLoop() {
        QFETCH(int, stop);
        Fixture f;
        f.answerPending(R"([{"id":"s1"},{"id":"s2"}])");
        f.service.answer("/api/v1/scheduled-analysis/s1/executed", CannedReply{200, "{}", {}});
        if (stop == 0) {
            f.outcomes << AnalysisStartOutcome::busyElsewhere;
        } else {
            f.duringRun = [&f, stop] {
                if (stop == 1) {
                    f.view.scannerStatus = ScanStatus::scanning;
                } else {
                    f.view.healthStatus = AgentRunStatus::finalizing;
                }
            };
        }
        ScheduledAnalysisChecker checker(f.deps());
        awaitTask(checker.check());
        QTEST(int(f.leasesSeen.size()), "runs");
        // The first recorded request is the pending query and the rest are marks, so one is
        // subtracted: the busy row gives 1 - 1 = 0.
        QTEST(int(f.service.seen.size()) - 1, "marked");
        QCOMPARE(f.invalidations, 1);
        QVERIFY(!f.lock.isHeld());
    }

    // Only a completed run marks its schedule executed: a failed or cancelled one stays due
    // (the loop stops there) and the next check runs it again.
    void anUnfinishedRunStaysDue_data() {
        QTest::addColumn<int>("end");
        QTest::newRow("error") << int(ScanStatus::error);
        QTest::newRow("cancelled") << int(ScanStatus::cancelled);
    }
    void anUnfinishedRunStaysDue() {
        QFETCH(int, end);
        const auto ended = ScanStatus(end);
        Fixture f;
        f.answerPending(R"([{"id":"s1"},{"id":"s2"}])");
        f.service.answer("/api/v1/scheduled-analysis/s1/executed", CannedReply{200, "{}", {}});
        f.service.answer("/api/v1/scheduled-analysis/s2/executed", CannedReply{200, "{}", {}});
        // Only the first run takes this end. The queue is then empty, so the runs of the next
        // check complete.
        f.ends << ended;
        ScheduledAnalysisChecker checker(f.deps());
        awaitTask(checker.check());
        QCOMPARE(f.leasesSeen.size(), 1);
        QCOMPARE(f.requests(), QStringList{"GET /api/v1/scheduled-analysis/pending"});
        QVERIFY(g_traces.contains(
            QStringLiteral("[ScheduledAnalysisChecker] not marked executed: run ended %1 "
                           "schedule=s1")
                .arg(toWireString(ended))));
        QCOMPARE(f.invalidations, 1);
        QVERIFY(!f.lock.isHeld());

        // Still due at the next check, which completes it.
        f.timers->advance(ScheduledAnalysisChecker::kCheckInterval);
        // One unfinished run from the first check plus s1 and s2 in the second make 3.
        QTRY_COMPARE(f.leasesSeen.size(), 3);
        QTRY_VERIFY(f.requests().contains("POST /api/v1/scheduled-analysis/s1/executed"));
    }

    void aFailedMarkIsTracedAndTheLoopGoesOn() {
        Fixture f;
        f.answerPending(R"([{"id":"s1"},{"id":"s2"}])");
        f.service.answer("/api/v1/scheduled-analysis/s1/executed",
                         CannedReply{409, R"({"message":"other device"})", {}});
        f.service.answer("/api/v1/scheduled-analysis/s2/executed", CannedReply{200, "{}", {}});
        ScheduledAnalysisChecker checker(f.deps());
        awaitTask(checker.check());
        // The refused mark for s1 does not hold back s2, unlike an unfinished run, which stops the
        // loop.
        QCOMPARE(f.leasesSeen.size(), 2);
        QVERIFY(g_traces.contains(
            "[ScheduledAnalysisChecker] markExecuted failed: ApiException(409: other device)"));
    }

    void aFailedCheckReleasesTheLock() {
        Fixture f;
        f.answerPending(R"({"message":"down"})", 503);
        ScheduledAnalysisChecker checker(f.deps());
        // check() finishes normally although the service answered 503: the failure ends in the
        // log, not in an exception for the caller.
        awaitTask(checker.check());
        QVERIFY(
            g_traces.contains("[ScheduledAnalysisChecker] check failed: ApiException(503: down)"));
        QVERIFY(!f.lock.isHeld());
        QVERIFY(!checker.isChecking());
        QCOMPARE(f.invalidations, 0);
    }

    void overlappingChecksAreSkipped() {
        Fixture f;
        f.answerPending(R"([{"id":"s1"}])");
        f.service.answer("/api/v1/scheduled-analysis/s1/executed", CannedReply{200, "{}", {}});
        f.gate.open = false;
        ScheduledAnalysisChecker checker(f.deps());
        auto first = checker.check();
        // With the gate closed, the first check stays inside its run. Waiting for the lease makes
        // sure that it got that far before the second check starts.
        QTRY_COMPARE(f.leasesSeen.size(), 1);
        QVERIFY(checker.isChecking());
        awaitTask(checker.check());
        QVERIFY(g_traces.contains(
            "[ScheduledAnalysisChecker] skipped: the previous check is still running"));
        f.gate.release();
        awaitTask(std::move(first));
        QVERIFY(!checker.isChecking());
        QCOMPARE(f.leasesSeen.size(), 1);
    }

    void checksEveryFiveMinutes() {
        Fixture f;
        f.answerPending("[]");
        ScheduledAnalysisChecker checker(f.deps());
        // Building the checker starts the interval without checking at once: 299 seconds pass
        // without a request, and the 300th brings the first.
        f.timers->advance(std::chrono::seconds(299));
        QVERIFY(f.service.seen.isEmpty());
        f.timers->advance(std::chrono::seconds(1));
        QTRY_COMPARE(f.service.seen.size(), 1);
        f.timers->advance(std::chrono::minutes(5));
        QTRY_COMPARE(f.service.seen.size(), 2);
        checker.dispose();
        f.timers->advance(std::chrono::minutes(10));
        // Leaves real time for a stray request to reach the server, because an absence cannot be
        // polled for.
        QTest::qWait(50);
        QCOMPARE(f.service.seen.size(), 2);
    }

    void signedOutRetriesWithoutRequests() {
        Fixture f; // no provisioner: signed out
        ScheduledAnalysisChecker checker(f.deps());
        QVERIFY(checker.isRetryArmed());
        QVERIFY(awaitTask(checker.syncClosedAppRuns()) == ClosedAppRuns::retrying);
        // The provisioner may already have been asked for by now, so the count is taken relative
        // to this point. Each step of 20 seconds must then add exactly one.
        const int before = f.provisionerCalls;
        f.timers->advance(std::chrono::seconds(20));
        QTRY_COMPARE(f.provisionerCalls, before + 1);
        f.timers->advance(std::chrono::seconds(20));
        QTRY_COMPARE(f.provisionerCalls, before + 2);
        QVERIFY(checker.isRetryArmed());
        QVERIFY(f.service.seen.isEmpty());
    }

    void provisioningEndsTheRetry_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("provisioned") << false;
        QTest::newRow("provisioning fails") << true;
    }

    void provisioningEndsTheRetry() {
        QFETCH(bool, fails);
        Fixture f;
        auto store = std::make_shared<DeviceTokenStore>(
            std::make_shared<SafeSecureStorage>(std::make_shared<NullStore>(), &f.prefs));
        ApiClientOptions options;
        options.baseUrl = f.service.baseUrl();
        f.provisioner = std::make_shared<DeviceTokenProvisioner>(
            store, std::make_shared<ScopedTokenApi>(std::make_shared<ApiClient>(options)), "u1",
            "ana-laptop");
        if (fails) {
            f.hasSchedules = []() -> QCoro::Task<bool> {
                throw std::runtime_error("schedules failed to load");
                // Never reached, but needed: co_return makes the lambda a coroutine, so the
                // exception travels in the returned task instead of leaving the call itself.
                co_return false;
            };
        }
        ScheduledAnalysisChecker checker(f.deps());
        const ClosedAppRuns result = awaitTask(checker.syncClosedAppRuns());
        QVERIFY(result == (fails ? ClosedAppRuns::retrying : ClosedAppRuns::ready));
        // The retry is switched off once a sync has gone through and stays armed after a failure,
        // as it does without a provisioner.
        QCOMPARE(checker.isRetryArmed(), fails);
    }

    // Synchronisations run one after another, each after the one before has finished.
    void synchronisationsAreChained() {
        Fixture f;
        f.provisioner = std::make_shared<DeviceTokenProvisioner>(
            std::make_shared<DeviceTokenStore>(
                std::make_shared<SafeSecureStorage>(std::make_shared<NullStore>(), &f.prefs)),
            nullptr, "u1", "ana-laptop");
        QStringList order;
        Gate gate;
        gate.open = false;
        f.hasSchedules = [&]() -> QCoro::Task<bool> {
            order << "begin";
            if (!gate.open) {
                // Setting the flag without the signal lets the second call pass while the first
                // still waits for opened(), which gate.release() emits later.
                gate.open = true; // only the first waits
                co_await qCoro(&gate, &Gate::opened);
            }
            order << "end";
            co_return false;
        };
        ScheduledAnalysisChecker checker(f.deps());
        auto first = checker.syncClosedAppRuns();
        auto second = checker.syncClosedAppRuns();
        // Gives the second call a chance to begin too early. Unchained, the order would already be
        // begin, begin, end, as the second does not wait at the gate.
        QTest::qWait(20);
        QCOMPARE(order, QStringList{"begin"});
        gate.release();
        QVERIFY(awaitTask(std::move(first)) == ClosedAppRuns::ready);
        QVERIFY(awaitTask(std::move(second)) == ClosedAppRuns::ready);
        QCOMPARE(order, (QStringList{"begin", "end", "begin", "end"}));
    }
};

// Coroutines, sockets and signals need an event loop but no GUI. The .moc include serves both
// Q_OBJECT classes, Gate and the test class.
QTEST_GUILESS_MAIN(TstScheduledAnalysisChecker)
#include "tst_scheduled_analysis_checker.moc"
