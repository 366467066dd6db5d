// The analysis controller through its provider, with a fake agent, a manual clock and timers,
// a run lock on a temporary file and the service's analysis-state calls on a loopback server.

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/loading_overlay_provider.h"
#include "ostrel_app/features/agent/local_agent_service.h"
#include "ostrel_app/features/analysis/agent_dashboard_controller.h"
#include "ostrel_app/features/analysis/analysis_state_providers.h"
#include "ostrel_app/features/analysis/scan_event_markers.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "ostrel_core/scan_eta/scan_priors_store.h"
#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"
#include "testsupport/fake_agent_service.h"
#include "testsupport/manual_timer_source.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrel;
using namespace std::chrono_literals;
using Step = ScanMarkerStep;
using testsupport::agentHealth;
using testsupport::FakeAgentService;

// QFETCH and addColumn carry the step lists through QVariant, so the list type is declared as a
// metatype. The macro has to stand outside every namespace, which is why the name is written in
// full.
Q_DECLARE_METATYPE(QList<ostrel::ScanMarkerStep>)

namespace {

// startedAt comes from the system clock and not from Harness::clock, so it must not be compared
// with the test's manual time.
AgentAnalysisResult answerWith(const QString& id, ScanStatus status) {
    AgentAnalysisResult result;
    result.analysisId = id;
    result.status = status;
    result.startedAt = QDateTime::currentDateTime();
    return result;
}

// A container around one controller, with time in the test's hands.
struct Harness {
    // Declared first and so destroyed last: the preferences file and the lock file live in this
    // directory, and their owners go before it.
    QTemporaryDir dir;
    testsupport::CannedHttpServer service;
    std::shared_ptr<testsupport::ManualTimerSource> timers =
        std::make_shared<testsupport::ManualTimerSource>();
    std::shared_ptr<FakeAgentService> agent = std::make_shared<FakeAgentService>();
    std::shared_ptr<QSettings> preferences;
    std::shared_ptr<AnalysisRunLock> lock;
    // Read through the analysisClockProvider override at the moment of each call, so a test that
    // assigns it changes the controller's time at once, without any timer firing.
    QDateTime clock = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
    std::unique_ptr<ProviderContainer> container;
    ProviderSubscription subscription;
    // Counts the notifications of the listener below. Tests compare it with a value taken earlier,
    // so publishes from the setup do not matter.
    int publishes = 0;

    // The status applies to reports and history reads alike, because both use the same path. With
    // 500 every report is refused, which is how the retries are tested.
    explicit Harness(int reportStatus = 200) {
        // One reply for both calls: reports ignore it, history reads see an empty page.
        service.answer(QStringLiteral("/api/v1/analysis-state"),
                       {reportStatus, R"({"result":{"list":[],"total":0}})", {}});
        preferences = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        lock = std::make_shared<AnalysisRunLock>(lockPath());
        // Copied by value into the API override below, so that builder does not depend on the
        // Harness itself.
        const QString base = service.baseUrl();
        ProviderContainer::Options options;
        // The clock override captures this and is called for as long as the controller lives, so
        // the Harness must stay where it was built. All overrides are in place before the first
        // listen, which is what builds the controller.
        options.overrides = {
            localAgentServiceProvider.overrideWithValue(agent),
            timerSourceProvider.overrideWithValue(timers),
            analysisRunLockProvider.overrideWithValue(lock),
            analysisClockProvider.overrideWithValue([this] { return clock; }),
            sharedPreferencesProvider.overrideWithValue(preferences),
            analysisSessionProvider.overrideWithValue(
                AnalysisSession{QStringLiteral("access-1"), QStringLiteral("user-1")}),
            analysisStateApiProvider.overrideWith([base](Ref) {
                ApiClientOptions client;
                client.accessToken = QStringLiteral("access-1");
                client.baseUrl = base;
                return std::make_shared<AnalysisStateApi>(std::make_shared<ApiClient>(client));
            }),
        };
        container = std::make_unique<ProviderContainer>(std::move(options));
        // This subscription also keeps the controller alive: once it is closed, the container
        // disposes the provider, as disposedControllerStillReleasesTheLock relies on.
        subscription = container->listen(agentDashboardProvider,
                                         [this](const AgentDashboardState&) { ++publishes; });
        // A zero advance runs what is already due without moving time, so every test begins with
        // the agent's health and device info loaded.
        timers->advance(0ms); // the first refresh
    }

    // Shared so that a test can open a second lock on the same file and act as another holder.
    QString lockPath() const { return dir.filePath("scheduled-analysis.lock"); }
    AgentDashboardController& controller() { return container->notifier(agentDashboardProvider); }
    // Refers to the controller's present state. A test that compares before and after has to copy
    // the value first, as cancel does with the events.
    const AgentDashboardState& state() { return controller().state(); }
    const ScannerState& scanner() { return state().scannerState; }

    // The clock first, so that every timer due in between sees the new time.
    void advance(std::chrono::milliseconds by) {
        // The clock jumps by the whole amount before anything fires: in advance(2s), timers due at
        // 0.9 s and at 1.8 s both read a time 2 s ahead. Tests that need time to stand still call
        // timers->advance directly.
        clock = clock.addMSecs(by.count());
        timers->advance(by);
    }

    QCoro::Task<AnalysisStartOutcome> start(QStringList paths = {},
                                            AnalysisRunLeasePtr lease = nullptr) {
        // A QCoro task runs at once up to its first real wait, so when this returns the agent call
        // is already recorded. The test must keep the task and answer the agent before awaiting
        // it, or the wait cannot end.
        return controller().runAnalysis(std::move(paths), AnalysisType::manual, std::move(lease));
    }

    int historyReads() const {
        // Reads and reports share one path, so the request method is what tells them apart.
        return int(std::count_if(service.seen.begin(), service.seen.end(),
                                 [](const auto& request) { return request.method == "GET"; }));
    }

    // Analysis-state reports the service received, as "status id".
    QStringList reports() const {
        // Kept in order of arrival with repeats, so a retried report shows up again. A body with
        // status "process" and id "a1" becomes "process a1".
        QStringList out;
        for (const auto& request : service.seen) {
            if (request.method == "POST") {
                const auto body = QJsonDocument::fromJson(request.body).object();
                out << body.value("status").toString() + ' ' + body.value("id").toString();
            }
        }
        return out;
    }
};

} // namespace

// Column types of the cancel, notReady and answerIsRecorded tables.
Q_DECLARE_METATYPE(FakeAgentService::Cancel)
Q_DECLARE_METATYPE(ostrel::AgentHealth)
Q_DECLARE_METATYPE(ostrel::ScanStatus)

class TestAgentDashboardController : public QObject {
    Q_OBJECT

private slots:
    void markerSteps_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Step>>("expected");
        // The same 5 s that markerSteps passes in. Begin and complete steps carry it, while plan
        // and report steps have no time and leave it empty.
        const auto at = std::optional<std::chrono::microseconds>(5s);
        using K = Step::Kind;
        using P = ScanRunPhase;

        QTest::newRow("startup") << "request.analysis start"
                                 << QList<Step>{{K::begin, P::startup, at, 0, 0}};
        // The 1200 candidates become the planned units of the three phases that count files.
        // Hashing is planned in units of 1048576 bytes, so 2097152 bytes give 2.0.
        QTest::newRow("discovery plans units, markers in any case")
            << "FILE_HASH.DISCOVER DONE candidates=1200 bytes=2097152"
            << QList<Step>{{K::complete, P::discover, at, 0, 0},
                           {K::plan, P::yara, {}, 1200, 0},
                           {K::plan, P::clamav, {}, 1200, 0},
                           {K::plan, P::embeddedDomains, {}, 1200, 0},
                           {K::plan, P::hash, {}, 2.0, 0}};
        // A negative count and zero bytes plan nothing, but the phase is still completed.
        QTest::newRow("discovery without usable numbers")
            << "file_hash.discover done candidates=-1 bytes=0"
            << QList<Step>{{K::complete, P::discover, at, 0, 0}};
        // The byte pair wins over the file pair: 1048576 of 4194304 bytes is 1.0 of 4.0 units, and
        // 3 of 9 is ignored.
        QTest::newRow("hash progress in bytes")
            << "file_hash.hash_progress processed_bytes=1048576 total_bytes=4194304 processed=3 "
               "total=9"
            << QList<Step>{{K::report, P::hash, {}, 1.0, 4.0}};
        // A zero byte total rules out the whole byte pair, even with 5 bytes processed, so the
        // file counts 3 of 9 are reported.
        QTest::newRow("hash progress in files when bytes are empty")
            << "file_hash.hash_progress processed_bytes=5 total_bytes=0 processed=3 total=9"
            << QList<Step>{{K::report, P::hash, {}, 3, 9}};
        // Without numbers the progress marker yields no step of its own, and the yara start after
        // it on the same line is not read either, so the list is empty rather than holding a begin
        // step.
        QTest::newRow("a progress marker ends the event")
            << "file_hash.hash_progress scan.yara start" << QList<Step>{};
        // The line is read to its end: processed is first 2, then 4, and the report is 4 of 10.
        QTest::newRow("a later number overrides an earlier one")
            << "yara.match_progress processed=2 total=10 processed=4"
            << QList<Step>{{K::report, P::yara, {}, 4, 10}};
        QTest::newRow("clamav counts files")
            << "clamav.scan_progress processed_files=1 total_files=2"
            << QList<Step>{{K::report, P::clamav, {}, 1, 2}};
        // Unlike the markers, which match in any case, "Processed" is not taken for "processed".
        // With only a total left there is nothing to report.
        QTest::newRow("number names are case-sensitive")
            << "embedded_domains.progress Processed=1 total=2" << QList<Step>{};
        // Each line is searched on its own and the steps keep the order of the lines, so yara is
        // closed before clamav is opened.
        QTest::newRow("one chunk, several lines")
            << "scan.yara done\nscan.clamav start"
            << QList<Step>{{K::complete, P::yara, at, 0, 0}, {K::begin, P::clamav, at, 0, 0}};
        // Two markers on one line both count here, since neither is a progress marker. Both steps
        // get the time of the event.
        QTest::newRow("finalize opens and closes")
            << "scan.enqueue_upload id=3 | analysis done"
            << QList<Step>{{K::begin, P::finalize, at, 0, 0}, {K::complete, P::finalize, at, 0, 0}};
        QTest::newRow("bundle by its log wording")
            << "Uploading analysis results" << QList<Step>{{K::begin, P::bundle, at, 0, 0}};
        QTest::newRow("bundle done")
            << "Bundle uploaded to backend" << QList<Step>{{K::complete, P::bundle, at, 0, 0}};
        QTest::newRow("plain log line") << "walking /home" << QList<Step>{};
    }

    void markerSteps() {
        QFETCH(QString, text);
        QFETCH(QList<Step>, expected);
        const auto steps = scanMarkerSteps(text, 5s);
        // Compared first because a failed QCOMPARE leaves the test, which keeps the index into the
        // expected list within bounds.
        QCOMPARE(steps.size(), expected.size());
        for (qsizetype i = 0; i < steps.size(); ++i) {
            QCOMPARE(steps[i].kind, expected[i].kind);
            QCOMPARE(steps[i].phase, expected[i].phase);
            QCOMPARE(steps[i].elapsed, expected[i].elapsed);
            QCOMPARE(steps[i].units, expected[i].units);
            QCOMPARE(steps[i].total, expected[i].total);
        }
    }

    void refreshLoadsTheAgent() {
        Harness h;
        QCOMPARE(h.state().health.status, AgentRunStatus::idle);
        QVERIFY(h.state().deviceInfo);
        QCOMPARE(h.state().deviceInfo->hostname, QString("host-7"));
        QVERIFY(!h.state().isLoading);
        QVERIFY(h.state().canStartAnalysis());
        QCOMPARE(h.container->read(loadingOverlayProvider), 0);
    }

    void refreshFailureMakesTheAgentUnavailable() {
        Harness h;
        // Set after the first refresh has succeeded, so this checks that a failure replaces a good
        // state. The same text must reach both the health and the state's error.
        h.agent->startFailure = QStringLiteral("Agent script not found at /x/agent_main.py");
        testsupport::awaitTask(h.controller().refresh());
        QCOMPARE(h.state().health.status, AgentRunStatus::unavailable);
        QCOMPARE(h.state().health.lastError, QString("Agent script not found at /x/agent_main.py"));
        QCOMPARE(h.state().error, QString("Agent script not found at /x/agent_main.py"));
        QVERIFY(!h.state().isLoading);
        QVERIFY(!h.state().canStartAnalysis());
        QCOMPARE(h.container->read(loadingOverlayProvider), 0);
    }

    void silentHealthRefreshPublishesOnlyChanges() {
        Harness h;
        const int before = h.publishes;
        // Health that reads the same must not publish. The second half shows that 10 s is long
        // enough for the health timer to run, so the unchanged count here is not just a timer that
        // never fired.
        h.advance(10s);
        QCOMPARE(h.publishes, before);
        h.agent->health = agentHealth(AgentRunStatus::finalizing);
        h.advance(10s);
        QCOMPARE(h.publishes, before + 1);
        QCOMPARE(h.state().health.status, AgentRunStatus::finalizing);
    }

    void notReady_data() {
        QTest::addColumn<AgentHealth>("health");
        QTest::newRow("agent finalizing") << agentHealth(AgentRunStatus::finalizing);
        QTest::newRow("agent scanning") << agentHealth(AgentRunStatus::scanning);
        // An idle status is not enough: an agent that cannot do a full analysis is refused as
        // well.
        QTest::newRow("no full analysis") << agentHealth(AgentRunStatus::idle, false);
    }

    void notReady() {
        QFETCH(AgentHealth, health);
        Harness h;
        h.agent->health = health;
        // Brings the new health into the controller's state before the start is tried.
        testsupport::awaitTask(h.controller().refresh());
        QCOMPARE(testsupport::awaitTask(h.start()), AnalysisStartOutcome::notReady);
        QVERIFY(h.agent->calls.isEmpty());
        // A refused start must leave no lock behind, or later runs would find it taken.
        QVERIFY(!h.lock->isHeld());
    }

    void runSendsTrimmedRootsAndTheSession() {
        Harness h;
        auto run = h.start({"  /home/ana ", " ", "", "/srv/data"});
        QCOMPARE(h.agent->calls.size(), 1);
        const AgentAnalysisCall& call = h.agent->calls[0];
        // Four entries go in and two come out: the surrounding blanks are cut, the blank and empty
        // entries are dropped, and the order stays.
        QCOMPARE(call.request.paths, QStringList({"/home/ana", "/srv/data"}));
        QCOMPARE(call.accessToken, QString("access-1"));
        QCOMPARE(call.userId, QString("user-1"));
        // The device id is the host name that the first refresh loaded, so it depends on the setup
        // having run.
        QCOMPARE(call.deviceId, QString("host-7"));
        QVERIFY(call.traceparent && call.traceparent->startsWith("00-"));
        QCOMPARE(h.scanner().status, ScanStatus::scanning);
        QCOMPARE(h.scanner().events.last().message,
                 QString("Full analysis started: /home/ana, /srv/data"));
        QCOMPARE(h.scanner().analysisId, call.analysisId);

        // Phases seen in this run are learnt under the "custom" scope.
        h.agent->say("analysis.collect_phase start", h.clock.addSecs(2));
        h.agent->answer(0, answerWith(call.analysisId, ScanStatus::completed));
        QCOMPARE(testsupport::awaitTask(std::move(run)), AnalysisStartOutcome::started);
        // The store reads the same QSettings the container was given. A run with given roots must
        // leave the priors of the "full" scope alone.
        QVERIFY(ScanPriorsStore(*h.preferences).load("custom"));
        QVERIFY(!ScanPriorsStore(*h.preferences).load("full"));
    }

    void wholeDeviceScope() {
        Harness h;
        // A list of nothing but blanks counts as no roots at all, so the request has no paths and
        // the event names the default scope.
        auto run = h.start({" ", ""});
        QVERIFY(h.agent->calls[0].request.paths.isEmpty());
        QCOMPARE(h.scanner().events.last().message,
                 QString("Full analysis started: Default device analysis scope"));
        h.agent->answer(0, answerWith(h.agent->calls[0].analysisId, ScanStatus::completed));
        testsupport::awaitTask(std::move(run));
    }

    // Each recorded scan keeps the roots its run was given; a scan id seen again takes the
    // newer run's roots, and a run without a scan result records none.
    void scanRootsAreRecordedPerScan() {
        Harness h;
        const auto runWith = [&h](QStringList paths, const QString& scanId) {
            auto run = h.start(std::move(paths));
            // Takes the id of the newest call, and the answer below goes to the newest run, so the
            // helper works only while runs follow one another.
            AgentAnalysisResult answer =
                answerWith(h.agent->calls.last().analysisId, ScanStatus::completed);
            if (!scanId.isEmpty()) {
                AgentScanResult scan;
                scan.scanId = scanId;
                scan.status = ScanStatus::completed;
                answer.scanResult = scan;
            }
            h.agent->answer(int(h.agent->runs.size()) - 1, answer);
            testsupport::awaitTask(std::move(run));
            // Lets one settling step pass, so the next run does not start in the middle of it.
            h.advance(AgentDashboardController::settleInterval);
        };
        runWith({" /home/ana ", "/srv"}, "scan-1");
        runWith({}, "scan-2");
        runWith({"/tmp"}, "");
        runWith({"/data"}, "scan-1");
        // After the four runs, scan-1 has changed from its first two roots to /data, scan-2 holds
        // an empty list for the whole device, and /tmp is absent because that run had no scan
        // result.
        QCOMPARE(h.state().scanRoots,
                 (QMap<QString, QStringList>{{"scan-1", {"/data"}}, {"scan-2", {}}}));
        // Four runs but two scan ids: a repeated id replaces its entry in the history instead of
        // adding one.
        QCOMPARE(h.state().scanHistory.size(), 2);
    }

    void answerIsRecorded_data() {
        QTest::addColumn<int>("agentAnswer"); // 0: completed, 1: error result, 2: failed call
        QTest::addColumn<ScanStatus>("status");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("lastEvent");
        // The service is told "validating" for a completed run, not "completed".
        QTest::newRow("completed") << 0 << ScanStatus::completed << "validating"
                                   << "Full analysis Completed";
        QTest::newRow("agent reports an error") << 1 << ScanStatus::error << "error"
                                                << "Full analysis Error";
        QTest::newRow("agent call fails") << 2 << ScanStatus::error << "error"
                                          << "Agent request failed with HTTP 500";
    }

    void answerIsRecorded() {
        QFETCH(int, agentAnswer);
        QFETCH(ScanStatus, status);
        QFETCH(QString, report);
        QFETCH(QString, lastEvent);
        Harness h;
        auto run = h.start();
        const QString id = h.agent->calls[0].analysisId;
        if (agentAnswer == 2) {
            h.agent->fail(0, QStringLiteral("Agent request failed with HTTP 500"));
        } else {
            h.agent->answer(
                0, answerWith(id, agentAnswer == 0 ? ScanStatus::completed : ScanStatus::error));
        }
        // The outcome says that the run was started, not that it went well, so it is the same for
        // all three rows.
        QCOMPARE(testsupport::awaitTask(std::move(run)), AnalysisStartOutcome::started);
        QCOMPARE(h.scanner().status, status);
        QCOMPARE(h.scanner().events.last().message, lastEvent);
        QVERIFY(!h.scanner().analysisId);
        QVERIFY(!h.lock->isHeld());
        // Reports travel over the loopback server and arrive after the run has ended, hence the
        // wait. The "process" report has to come before the final one.
        QTRY_COMPARE(h.reports(), QStringList({"process " + id, report + ' ' + id}));
        // A failed call brings no result, so nothing enters the history and the progress is
        // cleared, whereas an error result from the agent is recorded like any other.
        if (agentAnswer == 2) {
            QCOMPARE(h.state().error, lastEvent);
            QVERIFY(!h.scanner().progress);
            QVERIFY(h.state().analysisHistory.isEmpty());
            return;
        }
        QCOMPARE(h.scanner().results.first().id, id);
        QCOMPARE(h.state().lastAnalysis->analysisId, id);
        QCOMPARE(h.state().analysisHistory.size(), 1);
        // An error result is part of the history but does not count as a completed analysis.
        QCOMPARE(h.state().sessionHasCompletedAnalysis(), agentAnswer == 0);
        if (agentAnswer == 0) {
            QCOMPARE(h.scanner().progress->percent, 100.0);
            QCOMPARE(h.scanner().progress->remaining, std::chrono::microseconds(0));
        }
    }

    void eventsMoveProgressOnlyWhileScanning() {
        Harness h;
        // Before a run the event is only logged. The size of 1 also shows that the setup logged
        // nothing.
        h.agent->say("file_hash.hash start", h.clock);
        QCOMPARE(h.scanner().events.size(), 1);
        QVERIFY(!h.scanner().progress);

        auto run = h.start();
        h.agent->say("file_hash.discover start", h.clock.addSecs(1));
        QCOMPARE(h.scanner().progress->phase, ScanRunPhase::discover);
        // One event with two lines: the first closes discovery and plans 10 files and 1.0 hash
        // unit, the second opens hashing, so the phase ends up as hash.
        h.agent->say("file_hash.discover done candidates=10 bytes=1048576\nfile_hash.hash start",
                     h.clock.addSecs(4));
        QCOMPARE(h.scanner().progress->phase, ScanRunPhase::hash);
        QVERIFY(h.scanner().progress->remaining);
        // The first 24 characters end just after "done ", so the check does not depend on how the
        // rest of the message is stored.
        QCOMPARE(h.scanner().events.last().message.left(24), QString("file_hash.discover done "));
        h.agent->answer(0, answerWith(h.agent->calls[0].analysisId, ScanStatus::completed));
        testsupport::awaitTask(std::move(run));
    }

    void tickerPublishesOnlyWhenTheProjectionMoves() {
        Harness h;
        auto run = h.start();
        h.timers->advance(900ms); // the first tick adds the phase
        QCOMPARE(h.scanner().progress->phase, ScanRunPhase::startup);
        const int before = h.publishes;
        // Time stands still: the same percent, remaining time and phase.
        h.timers->advance(900ms);
        h.timers->advance(900ms);
        QCOMPARE(h.publishes, before);
        // Moves the clock alone. The change is published when the next tick reads it, and then
        // exactly once.
        h.clock = h.clock.addSecs(2);
        h.timers->advance(900ms);
        QCOMPARE(h.publishes, before + 1);
        QVERIFY(h.scanner().progress->percent > 0);
        h.agent->answer(0, answerWith(h.agent->calls[0].analysisId, ScanStatus::completed));
        testsupport::awaitTask(std::move(run));
        // The ticker is gone with the run: the finished progress stays.
        h.advance(5s);
        QCOMPARE(h.scanner().progress->percent, 100.0);
        QCOMPARE(h.scanner().progress->remaining, std::chrono::microseconds(0));
    }

    void cancel_data() {
        QTest::addColumn<FakeAgentService::Cancel>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << FakeAgentService::Cancel::accept << true;
        QTest::newRow("refused") << FakeAgentService::Cancel::refuse << false;
        // Only an explicit refusal keeps the run going. A cancel request that fails still ends the
        // run on this side.
        QTest::newRow("request throws") << FakeAgentService::Cancel::fail << true;
    }

    void cancel() {
        QFETCH(FakeAgentService::Cancel, reply);
        QFETCH(bool, accepted);
        Harness h;
        h.agent->cancel = reply;
        auto run = h.start();
        const QString id = h.agent->calls[0].analysisId;
        // A copy, because scanner() refers to the live state that cancelScan may change.
        const QList<ScanEvent> eventsBefore = h.scanner().events;
        testsupport::awaitTask(h.controller().cancelScan());
        QCOMPARE(h.agent->cancelCalls, 1);

        if (!accepted) {
            QCOMPARE(h.scanner().status, ScanStatus::scanning);
            QCOMPARE(h.scanner().events, eventsBefore);
            QCOMPARE(h.scanner().analysisId, id);
            // The progress keeps moving.
            const double percent = h.scanner().progress->percent;
            // Two seconds cover at least two ticks of 900 ms, so the projection has moved if the
            // ticker survived the refused cancel.
            h.advance(2s);
            QVERIFY(h.scanner().progress->percent > percent);
            h.agent->answer(0, answerWith(id, ScanStatus::completed));
            testsupport::awaitTask(std::move(run));
            QCOMPARE(h.scanner().status, ScanStatus::completed);
            return;
        }

        // The cancelled state is complete as soon as cancelScan returns, with event, result and
        // history entry, although the agent has not answered yet.
        QCOMPARE(h.scanner().status, ScanStatus::cancelled);
        QCOMPARE(h.scanner().events.last().message, QString("Full analysis Cancelled"));
        QCOMPARE(h.scanner().events[h.scanner().events.size() - 2].message,
                 QString("Local scan cancellation requested"));
        QCOMPARE(h.scanner().results.first().id, id);
        QCOMPARE(h.state().lastAnalysis->status, ScanStatus::cancelled);
        // The service hears of a cancelled run as "error".
        QTRY_COMPARE(h.reports(), QStringList({"process " + id, "error " + id}));
        QVERIFY(h.lock->isHeld()); // until the agent's request ends

        // The answer of the cancelled request arrives late and is ignored.
        h.agent->answer(0, answerWith(id, ScanStatus::completed));
        QCOMPARE(testsupport::awaitTask(std::move(run)), AnalysisStartOutcome::started);
        QCOMPARE(h.scanner().status, ScanStatus::cancelled);
        // Cancelling already added the one entry, so the late answer must not add a second.
        QCOMPARE(h.state().analysisHistory.size(), 1);
        QVERIFY(!h.lock->isHeld());
    }

    void laterRunTakesOverTheLease() {
        Harness h;
        auto first = h.start();
        testsupport::awaitTask(h.controller().cancelScan());
        // Starts while the first request is still open and the lock still held. The new run takes
        // over that lease instead of being turned away as busy.
        auto second = h.start({"/srv"});
        QCOMPARE(h.agent->calls.size(), 2);
        const QString secondId = h.agent->calls[1].analysisId;

        // The first request ends: its answer is stale and it leaves the lock to the second run.
        h.agent->answer(0, answerWith(h.agent->calls[0].analysisId, ScanStatus::completed));
        testsupport::awaitTask(std::move(first));
        QCOMPARE(h.scanner().status, ScanStatus::scanning);
        QCOMPARE(h.scanner().analysisId, secondId);
        QVERIFY(h.lock->isHeld());

        h.agent->answer(1, answerWith(secondId, ScanStatus::completed));
        testsupport::awaitTask(std::move(second));
        QCOMPARE(h.state().lastAnalysis->analysisId, secondId);
        QVERIFY(!h.lock->isHeld());
    }

    void disposedControllerStillReleasesTheLock() {
        Harness h;
        auto run = h.start();
        QVERIFY(h.lock->isHeld());
        // Disposal follows some time after the close, hence the wait below. From here on the test
        // uses only the agent and the lock, which the Harness keeps alive itself.
        h.subscription.close();
        QTRY_VERIFY(!h.container->exists(agentDashboardProvider));
        // The run is still waiting inside the disposed controller, and this answer lets it go on
        // to its cleanup.
        h.agent->answer(0, answerWith(h.agent->calls[0].analysisId, ScanStatus::completed));
        QCOMPARE(testsupport::awaitTask(std::move(run)), AnalysisStartOutcome::started);
        QVERIFY(!h.lock->isHeld());
    }

    void givenLeaseIsNeitherTakenNorReleased() {
        Harness h;
        // The caller takes the lock and passes its lease in, so the run must use that one rather
        // than try to acquire a lock that is already held.
        const AnalysisRunLeasePtr lease = h.lock->tryAcquire();
        QVERIFY(lease);
        auto run = h.start({}, lease);
        QCOMPARE(h.agent->calls.size(), 1);
        h.agent->answer(0, answerWith(h.agent->calls[0].analysisId, ScanStatus::completed));
        QCOMPARE(testsupport::awaitTask(std::move(run)), AnalysisStartOutcome::started);
        // Ownership stays with the caller: the end of the run leaves the lease alone, and the test
        // releases it.
        QVERIFY(!lease->isReleased());
        QVERIFY(h.lock->isHeld());
        lease->release();
    }

    void busyElsewhereWhenAnotherHolderHasTheLock() {
        Harness h;
        AnalysisRunLock otherProcess(h.lockPath()); // its own descriptor, as another process has
        const AnalysisRunLeasePtr held = otherProcess.tryAcquire();
        QVERIFY(held);
        const int before = h.publishes;
        // The lock is tried before anything else becomes visible, so a busy start sends no agent
        // call and publishes no state.
        QCOMPARE(testsupport::awaitTask(h.start()), AnalysisStartOutcome::busyElsewhere);
        QVERIFY(h.agent->calls.isEmpty());
        QCOMPARE(h.publishes, before);
        QCOMPARE(h.scanner().status, ScanStatus::idle);

        // Once the other holder lets go, the same controller can start, so the refusal has left
        // nothing behind.
        held->release();
        auto run = h.start();
        QCOMPARE(h.agent->calls.size(), 1);
        h.agent->answer(0, answerWith(h.agent->calls[0].analysisId, ScanStatus::completed));
        QCOMPARE(testsupport::awaitTask(std::move(run)), AnalysisStartOutcome::started);
    }

    void reportedStateReloadsTheHistory() {
        Harness h;
        // Has to stay in scope, since the history is read again only while something watches it.
        // Subscribing causes the first read.
        const ProviderSubscription watching = h.container->subscribe(hasAnyAnalysisProvider);
        QTRY_COMPARE(h.historyReads(), 1);
        auto run = h.start();
        // Each step is awaited before the next, so that every report can be matched with the one
        // reload it causes: two reads after the start, three after the end.
        QTRY_COMPARE(h.reports().size(), 1);
        QTRY_COMPARE(h.historyReads(), 2);
        h.agent->answer(0, answerWith(h.agent->calls[0].analysisId, ScanStatus::completed));
        testsupport::awaitTask(std::move(run));
        QTRY_COMPARE(h.reports().size(), 2);
        QTRY_COMPARE(h.historyReads(), 3);
    }

    void stateReportsAreTriedThreeTimes() {
        Harness h(500);
        auto run = h.start();
        const QString id = h.agent->calls[0].analysisId;
        // While the run goes on the health timer and the ticker are pending; a failed report
        // adds its 2 s pause.
        QTRY_COMPARE(h.reports().size(), 1);
        // Waiting for the pause to be pending matters: if time moved before the failed reply had
        // come in, the pause would begin only afterwards and the 2 s would not end it.
        QTRY_COMPARE(h.timers->pendingCalls(), 3u);
        h.advance(2s);
        QTRY_COMPARE(h.reports().size(), 2);
        QTRY_COMPARE(h.timers->pendingCalls(), 3u);
        h.advance(2s);
        QTRY_COMPARE(h.reports().size(), 3);
        // After the third failure nothing waits to try again.
        QTRY_COMPARE(h.timers->pendingCalls(), 2u);
        h.advance(10s);
        // Ten more seconds are five times the pause, yet there is no fourth report. The run itself
        // goes on despite the failures.
        QCOMPARE(h.reports(), QStringList(3, "process " + id));
        h.agent->answer(0, answerWith(id, ScanStatus::completed));
        testsupport::awaitTask(std::move(run));
    }

    void settlingFollowsTheAgentUntilIdle() {
        Harness h;
        auto run = h.start();
        // Set before the answer, because the controller reads the agent's health again when the
        // run ends.
        h.agent->health = agentHealth(AgentRunStatus::finalizing);
        h.agent->answer(0, answerWith(h.agent->calls[0].analysisId, ScanStatus::completed));
        testsupport::awaitTask(std::move(run));
        QCOMPARE(h.state().health.status, AgentRunStatus::finalizing);
        // The run is over, but the agent is still finalizing, and that alone blocks a new start.
        QVERIFY(!h.state().canStartAnalysis());
        h.agent->health = agentHealth(AgentRunStatus::idle);
        // Far less than the 10 s used for the regular health refresh, so it is the faster settling
        // step that notices the idle agent.
        h.advance(250ms);
        QCOMPARE(h.state().health.status, AgentRunStatus::idle);
        QVERIFY(h.state().canStartAnalysis());
    }
};

// Supplies the application object and event loop that the timed waits and the loopback server
// need. The moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestAgentDashboardController)
#include "tst_agent_dashboard_controller.moc"
