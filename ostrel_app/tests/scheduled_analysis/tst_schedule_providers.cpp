// The schedule providers in a container whose device id, session and service the test controls.

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/core/providers/timer_source.h"
#include "ostrel_app/features/agent/local_agent_service.h"
#include "ostrel_app/features/analysis/agent_dashboard_controller.h"
#include "ostrel_app/features/analysis/analysis_state_providers.h"
#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/session_access_token.h"
#include "ostrel_app/features/auth/session_user_id.h"
#include "ostrel_app/features/scheduled_analysis/schedule_providers.h"
#include "ostrel_app/features/settings/shared_preferences.h"

#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"
#include "testsupport/fake_agent_service.h"
#include "testsupport/manual_timer_source.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrel;
using testsupport::awaitTask;
using testsupport::CannedHttpServer;
using testsupport::CannedReply;

namespace {

// Runs the schedule providers inside a ProviderContainer, with a canned local HTTP server standing
// in for the service. Most tests build a Fixture, which overrides the inputs the providers depend
// on, and then read or await one provider and compare the outcome. The last test builds its own
// container with a fake agent, manual timers and a lock file, and follows one due schedule from
// the pending list to the executed call. In each test the replies are set before the provider that
// needs them is read.
const QByteArray kSchedules = R"([
    {"id":"other-device","deviceId":"laptop","isActive":true,"nextRunAt":"2026-03-01T08:00:00Z"},
    {"id":"no-time","deviceId":"pc","isActive":true},
    {"id":"paused","deviceId":"pc","isActive":false,"nextRunAt":"2026-03-01T07:00:00Z"},
    {"id":"ten","deviceId":"pc","isActive":true,"nextRunAt":"2026-03-02T10:00:00Z"},
    {"id":"nine","deviceId":"pc","isActive":true,"nextRunAt":"2026-03-02T09:00:00Z"}
])";

// Members are destroyed in reverse order, so the container goes first, while the server and the
// temporary directory holding its settings file still exist. Keep it declared last.
struct Fixture {
    QTemporaryDir dir;
    CannedHttpServer service;
    std::optional<QString> deviceId;
    std::optional<QString> token;
    std::unique_ptr<ProviderContainer> container;

    // An empty device means an unknown device id, and an empty session means signed out. Both
    // parameters are moved into the members, so the body has to use deviceId and token instead.
    Fixture(std::optional<QString> device, std::optional<QString> session)
        : deviceId(std::move(device))
        , token(std::move(session)) {
        service.answer("/api/v1/scheduled-analysis", CannedReply{200, kSchedules, {}});
        ApiClientOptions options;
        options.baseUrl = service.baseUrl();
        auto api = std::make_shared<ScheduledAnalysisApi>(std::make_shared<ApiClient>(options),
                                                          [] { return std::optional<QString>(); });
        ProviderContainer::Options o;
        o.overrides.push_back(scheduleDeviceIdProvider.overrideWithValue(deviceId));
        o.overrides.push_back(sessionAccessTokenProvider.overrideWithValue(token));
        // The user id follows the token: any token gives "user-1", no token gives no user. A test
        // therefore can't end up with a user but no session.
        o.overrides.push_back(sessionUserIdProvider.overrideWithValue(
            token ? std::optional<QString>("user-1") : std::nullopt));
        o.overrides.push_back(scheduledAnalysisApiProvider.overrideWithValue(api));
        // Settings go to an INI file in the temporary directory, so a run neither reads nor
        // changes the preferences of the person running it.
        o.overrides.push_back(sharedPreferencesProvider.overrideWithValue(
            std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat)));
        container = std::make_unique<ProviderContainer>(std::move(o));
    }
};

// Keeps the order of the items, so comparing the result checks the sequence as well as the
// membership.
QStringList idsOf(const QList<ScheduledAnalysisItem>& items) {
    QStringList ids;
    for (const auto& item : items) {
        ids << item.id;
    }
    return ids;
}

} // namespace

class TstScheduleProviders : public QObject {
    Q_OBJECT

private slots:
    void deviceSchedulesAreThisDevicesActiveOnes() {
        Fixture f(QStringLiteral("pc"), QStringLiteral("token"));
        const auto items = awaitTask(f.container->future(deviceSchedulesProvider));
        // Of the five served rows, "other-device" drops out because it belongs to "laptop" and
        // "paused" because it is inactive. The rest stay in the order served, and a missing
        // nextRunAt doesn't exclude a row.
        QCOMPARE(idsOf(items), (QStringList{"no-time", "ten", "nine"}));
        const auto current = awaitTask(f.container->future(currentScheduleProvider));
        // QVERIFY leaves the test on failure, so the dereference below is never reached with an
        // empty optional.
        QVERIFY(current);
        // The earliest run wins, not the first in the list: 09:00 beats 10:00 on the same day
        // although "ten" is served earlier. "no-time" leads the list but has no time to compare,
        // so it must not be picked.
        QCOMPARE(current->id, QStringLiteral("nine"));
    }

    void noDeviceMeansNoSchedulesAndNoRequest() {
        Fixture f(std::nullopt, QStringLiteral("token"));
        QVERIFY(awaitTask(f.container->future(deviceSchedulesProvider)).isEmpty());
        QVERIFY(!awaitTask(f.container->future(currentScheduleProvider)));
        // The server would have answered with five rows, so an empty log shows that the empty
        // results came from the missing device id alone. The check has to follow both awaits.
        QVERIFY(f.service.seen.isEmpty());
    }

    void aFailedListIsTheError() {
        Fixture f(QStringLiteral("pc"), QStringLiteral("token"));
        // Replaces the successful reply set by the fixture for the same path, before anything is
        // requested.
        f.service.answer("/api/v1/scheduled-analysis",
                         CannedReply{500, R"({"message":"down"})", {}});
        // The failure has to reach whoever awaits the current schedule. Turning it into an empty
        // optional would look the same as having no schedule.
        QVERIFY_THROWS_EXCEPTION(ApiException,
                                 awaitTask(f.container->future(currentScheduleProvider)));
    }

    // The first two columns decide which fixture inputs are present; the third says whether a
    // non-null provisioner is expected.
    void provisionerNeedsSessionAndDevice_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("device");
        QTest::addColumn<bool>("provisioner");
        QTest::newRow("signed in, device known") << true << true << true;
        QTest::newRow("signed out") << false << true << false;
        QTest::newRow("device unknown") << true << false << false;
    }

    void provisionerNeedsSessionAndDevice() {
        QFETCH(bool, signedIn);
        QFETCH(bool, device);
        Fixture f(device ? std::optional<QString>("pc") : std::nullopt,
                  signedIn ? std::optional<QString>("token") : std::nullopt);
        const auto provisioner = f.container->read(deviceTokenProvisionerProvider);
        QTEST(provisioner != nullptr, "provisioner");
        // Two of the three rows expect null, so the identity checks run only when there is an
        // object to ask.
        if (provisioner) {
            QCOMPARE(provisioner->userId(), QStringLiteral("user-1"));
            QCOMPARE(provisioner->deviceId(), QStringLiteral("pc"));
        }
    }

    // The checker as the app wires it, over the real analysis controller: the due schedule runs
    // under the checker's lease (a controller that took the lock itself would find it busy).
    void checkerRunsDueSchedulesThroughTheController() {
        // Declared ahead of the container so that the directory and the server outlive everything
        // that uses them.
        QTemporaryDir dir;
        CannedHttpServer service;
        service.answer("/api/v1/scheduled-analysis/pending",
                       CannedReply{200, R"([{"id":"s1","deviceId":"pc","status":"ready"}])", {}});
        service.answer("/api/v1/scheduled-analysis/s1/executed", CannedReply{200, "{}", {}});
        service.answer("/api/v1/analysis-state", CannedReply{200, R"({"result":{}})", {}});
        ApiClientOptions client;
        client.baseUrl = service.baseUrl();
        client.accessToken = QStringLiteral("access-1");
        // One client serves both APIs below, so their requests all reach the canned server with
        // the same access token.
        const auto http = std::make_shared<ApiClient>(client);
        // An idle agent on "pc" that ends every analysis at once as completed.
        auto agent = std::make_shared<testsupport::FakeAgentService>();
        // The device id provider is not overridden in this test; its value has to come from this
        // hostname, and it must match the deviceId of schedule "s1".
        agent->device.hostname = QStringLiteral("pc");
        agent->answerAtOnce = ScanStatus::completed;
        auto timers = std::make_shared<testsupport::ManualTimerSource>();
        // Kept in a local as well as in the override, so the test can ask at the end whether the
        // lock was released.
        auto lock = std::make_shared<AnalysisRunLock>(dir.filePath("run.lock"));
        ProviderContainer::Options o;
        o.overrides = {
            localAgentServiceProvider.overrideWithValue(agent),
            timerSourceProvider.overrideWithValue(timers),
            analysisRunLockProvider.overrideWithValue(lock),
            sharedPreferencesProvider.overrideWithValue(
                std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat)),
            sessionAccessTokenProvider.overrideWithValue(std::optional<QString>("access-1")),
            sessionUserIdProvider.overrideWithValue(std::optional<QString>("user-1")),
            analysisSessionProvider.overrideWithValue(
                std::optional<AnalysisSession>(AnalysisSession{"access-1", "user-1"})),
            analysisStateApiProvider.overrideWithValue(std::make_shared<AnalysisStateApi>(http)),
            scheduledAnalysisApiProvider.overrideWithValue(std::make_shared<ScheduledAnalysisApi>(
                http, [] { return std::optional<QString>(); })),
        };
        ProviderContainer container(std::move(o));
        // The callback ignores its value; what matters is the subscription, held in keep until the
        // test ends. It is declared after the container and so is released before it.
        const auto keep = container.listen(scheduledAnalysisCheckerProvider,
                                           [](const std::shared_ptr<ScheduledAnalysisChecker>&) {});
        timers->advance(std::chrono::milliseconds(0)); // the controller's first refresh
        // Polls while the event loop runs. The interval must not be advanced before the device id
        // is known, or the check would start without a device to match.
        QTRY_COMPARE(container.read(scheduleDeviceIdProvider), std::optional<QString>("pc"));

        timers->advance(ScheduledAnalysisChecker::kCheckInterval);
        // The check and the start of the analysis are asynchronous, hence the polling. One elapsed
        // interval must lead to exactly one run.
        QTRY_COMPARE(agent->calls.size(), 1);
        QCOMPARE(agent->calls.at(0).deviceId, std::optional<QString>("pc"));
        // Searches the whole log because other requests, such as the one for pending schedules,
        // are recorded there too.
        QTRY_VERIFY(std::any_of(service.seen.begin(), service.seen.end(), [](const auto& r) {
            return r.path == "/api/v1/scheduled-analysis/s1/executed";
        }));
        // Reporting the run doesn't prove that the checker has finished, so the lock and the
        // checking flag are polled separately.
        QTRY_VERIFY(!lock->isHeld());
        QTRY_VERIFY(!container.read(scheduledAnalysisCheckerProvider)->isChecking());
    }
};

// Supplies a main without a GUI but with the core application whose event loop the awaits and
// polling need.
QTEST_GUILESS_MAIN(TstScheduleProviders)
#include "tst_schedule_providers.moc"
