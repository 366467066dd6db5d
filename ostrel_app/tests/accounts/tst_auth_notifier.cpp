/*
 * Drives the session manager through restore, refresh, 401 handling, login and logout, with a
 * scripted service, an in-memory secure store and a clock held in m_now. A test usually stores a
 * session first, then builds the notifier, which restores it on construction, and finally compares
 * both the visible state and what storage holds. Anything that should influence the restore must
 * therefore be set up before makeNotifier. The two keyring tests swap in a slow store and
 * hand-driven timers, so time-outs pass only when the test advances them.
 */
#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_notifier.h"
#include "ostrel_app/features/auth/auth_storage.h"
#include "ostrel_app/tests/accounts/slow_secure_store.h"
#include "testsupport/await_task.h"
#include "testsupport/manual_timer_source.h"
#include "testsupport/memory_secure_store.h"

#include <QCoro/QCoroTimer>
#include <QHash>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using testsupport::awaitTask;

namespace {

using MemoryStore = testsupport::MemorySecureStore;

// The service side of a refresh, scripted by the test. A refresh can be held open until the
// test releases it, to exercise overlapping requests: the test starts `release` before the
// refresh begins (an idle timer does not hold anything) and the refresh waits for its timeout.
class ScriptedAuthApi final : public AuthApi {
public:
    ScriptedAuthApi()
        : AuthApi(QStringLiteral("en")) {}

    int refreshCalls = 0;
    bool refreshFails = false;
    bool holdRefresh = false;
    QTimer release;
    std::optional<LoginResponse> nextRefresh;

    // The call is counted before any waiting, so overlapping requests show up in refreshCalls even
    // while one is held. The failure flag is read after the hold, so it can still be changed while
    // a refresh is open.
    QCoro::Task<LoginResponse> refreshTokens(QString refreshToken) override {
        ++refreshCalls;
        if (holdRefresh) {
            co_await release;
        }
        if (refreshFails) {
            throw InvalidCredentialsException("refresh rejected");
        }
        // The default answer carries an empty AuthUser, like a service that returns only tokens;
        // the test on keeping the previous user relies on that.
        LoginResponse response = nextRefresh.value_or(LoginResponse{
            AuthTokens{"access-2", "refresh-2", QDateTime::currentDateTimeUtc().addSecs(3600)},
            AuthUser{}});
        Q_UNUSED(refreshToken);
        co_return response;
    }
    QCoro::Task<LoginResponse> signIn(QString, QString) override {
        co_return LoginResponse{AuthTokens{"a", "r", std::nullopt},
                                AuthUser{"1", "N", "e@x.es", false, false, std::nullopt}};
    }
};

const QDateTime kNow = QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);

} // namespace

class TstAuthNotifier : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The storage receives this as a raw pointer. Being declared before the storage members, it is
    // destroyed after them; keep that order.
    std::unique_ptr<QSettings> m_prefs;
    std::shared_ptr<MemoryStore> m_secure;
    std::shared_ptr<AuthStorage> m_storage;
    std::shared_ptr<DeviceTokenStore> m_devices;
    std::shared_ptr<ScriptedAuthApi> m_api;
    QDateTime m_now = kNow;

    // Spins the event loop until the restore is over. After 5 s it only warns and returns the
    // notifier anyway, leaving the failure to the test's own checks. The clock lambda reads m_now
    // at each call, so changing m_now moves time for a notifier that already exists.
    std::unique_ptr<AuthNotifier> makeNotifier() {
        auto notifier =
            std::make_unique<AuthNotifier>(m_api, m_storage, m_devices, [this] { return m_now; });
        if (!QTest::qWaitFor([&] { return !notifier->isLoading(); }, 5000)) {
            qWarning("the session manager is still restoring after 5 s");
        }
        return notifier;
    }

    // Writes a session as an earlier run would have left it, so call it before makeNotifier. A
    // user with an empty id is replaced by Ana with the provider google.
    void storeSession(std::optional<QDateTime> expiresAt, AuthUser user = {}) {
        if (user.id.isEmpty()) {
            user = AuthUser{"u1", "Ana", "ana@x.es", false, true, QString("google")};
        }
        awaitTask(
            m_storage->save(LoginResponse{AuthTokens{"access-1", "refresh-1", expiresAt}, user}));
    }

private slots:
    // Runs before each test and each data row, giving it a new secure store, service and clock.
    // The directory belongs to the whole class, so what is written to p.ini stays there for later
    // tests.
    void init() {
        m_prefs = std::make_unique<QSettings>(m_dir.filePath("p.ini"), QSettings::IniFormat);
        m_secure = std::make_shared<MemoryStore>();
        auto storage = std::make_shared<SafeSecureStorage>(m_secure, m_prefs.get());
        m_storage = std::make_shared<AuthStorage>(storage);
        m_devices = std::make_shared<DeviceTokenStore>(storage);
        m_api = std::make_shared<ScriptedAuthApi>();
        m_now = kNow;
    }

    void restoreSchedulesProactiveRefresh_data() {
        QTest::addColumn<int>("validForSeconds");    // -1: no expiry
        QTest::addColumn<qint64>("expectedDelayMs"); // -1: no timer

        // The refresh is due 30 s before expiry: 600 - 30 = 570 s.
        QTest::newRow("ten minutes") << 600 << qint64(570000);
        QTest::newRow("one hour") << 3600 << qint64(3570000);
        // Taking off 30 s would leave only 10 s here; half of the remaining 40 s is later, so 20 s
        // is used.
        QTest::newRow("forty seconds: half the rest") << 40 << qint64(20000);
        QTest::newRow("no expiry: never refreshed") << -1 << qint64(-1);
    }

    void restoreSchedulesProactiveRefresh() {
        QFETCH(int, validForSeconds);
        QFETCH(qint64, expectedDelayMs);
        storeSession(validForSeconds < 0 ? std::nullopt
                                         : std::optional<QDateTime>(kNow.addSecs(validForSeconds)));
        // 40 s is within the 30 s margin only after 10 s: still valid at restore.
        const auto notifier = makeNotifier();
        QVERIFY(notifier->loggedIn());
        // A session that is still valid must be restored without contacting the service.
        QCOMPARE(m_api->refreshCalls, 0);
        QCOMPARE(notifier->proactiveRefreshDelayMs().value_or(-1), expectedDelayMs);
    }

    // The session ended a day ago, so the restore itself tries the refresh, and refreshFails has
    // to be set before makeNotifier. The flag in AuthLoggedOut stays false: at start-up the user
    // is not told that a session expired.
    void expiredSessionWhoseRefreshFailsSignsOutQuietly() {
        storeSession(kNow.addDays(-1));
        awaitTask(m_devices->save(DeviceToken{"scope", "u1", "host", std::nullopt}));
        m_api->refreshFails = true;
        const auto notifier = makeNotifier();
        QCOMPARE(notifier->state(), AuthState(AuthLoggedOut{false}));
        QVERIFY(!awaitTask(m_storage->read()));
        QVERIFY(awaitTask(m_devices->read())); // the device token is kept
    }

    // The scripted reply has no user, so the name and provider checked below can only come from
    // the session before the refresh. fireProactiveRefresh stands in for the timer, which would
    // otherwise be due after 570 s.
    void refreshWithoutUserKeepsPreviousUserAndProvider() {
        storeSession(kNow.addSecs(600));
        const auto notifier = makeNotifier();
        notifier->fireProactiveRefresh();
        // The refresh finishes on the event loop, so the state is polled; the conditional avoids a
        // null dereference if no one is signed in at that moment.
        QTRY_COMPARE(notifier->loggedIn() ? notifier->loggedIn()->accessToken : QString(),
                     QString("access-2"));
        QCOMPARE(notifier->loggedIn()->user.name, QString("Ana"));
        QCOMPARE(notifier->loggedIn()->user.externalProvider, std::optional<QString>("google"));
        QCOMPARE(awaitTask(m_storage->read())->accessToken, QString("access-2"));
    }

    void unauthorized_data() {
        QTest::addColumn<bool>("refreshFails");
        QTest::addColumn<bool>("signedInAfter");
        QTest::newRow("silent refresh succeeds") << false << true;
        QTest::newRow("silent refresh fails: expired") << true << false;
    }

    // The failure is switched on only after the restore, so it affects just the refresh that the
    // 401 triggers. If that fails, the flag is true, unlike the quiet sign-out at start-up.
    void unauthorized() {
        QFETCH(bool, refreshFails);
        QFETCH(bool, signedInAfter);
        storeSession(kNow.addSecs(600));
        const auto notifier = makeNotifier();
        m_api->refreshFails = refreshFails;
        awaitTask(notifier->handleUnauthorized());
        QCOMPARE(bool(notifier->loggedIn()), signedInAfter);
        if (!signedInAfter) {
            QCOMPARE(notifier->state(), AuthState(AuthLoggedOut{true}));
        }
    }

    // Two 401s arrive while one refresh is held for 50 ms. The second must share the first one's
    // outcome: one call to the service, and both end with access-2.
    void burstOf401sDuringRefreshUsesItsOutcome() {
        storeSession(kNow.addSecs(600));
        const auto notifier = makeNotifier();
        m_api->holdRefresh = true;
        m_api->release.setSingleShot(true);
        m_api->release.start(50);
        // QCoro tasks start running when called, so both are under way before the first is
        // awaited. Awaiting each in turn would test two separate refreshes.
        auto first = notifier->handleUnauthorized();
        auto second = notifier->handleUnauthorized();
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QCOMPARE(m_api->refreshCalls, 1);
        QVERIFY(notifier->loggedIn());
        QCOMPARE(notifier->loggedIn()->accessToken, QString("access-2"));
    }

    // The service answers the refresh successfully, but only after the logout. The late tokens
    // must be dropped: the refresh reports false, and neither the state nor the storage gets the
    // session back.
    void refreshFinishingAfterLogoutDoesNotRevive() {
        storeSession(kNow.addSecs(600));
        const auto notifier = makeNotifier();
        m_api->holdRefresh = true;
        m_api->release.setSingleShot(true);
        m_api->release.start(60'000); // held until restarted below
        auto refresh = notifier->tryRefreshSilently();
        // This completes while the refresh is still held, so logging out must not wait for it.
        awaitTask(notifier->logout());
        m_api->release.start(1);
        QVERIFY(!awaitTask(std::move(refresh)));
        QCOMPARE(notifier->state(), AuthState(AuthLoggedOut{false}));
        QVERIFY(!awaitTask(m_storage->read()));
    }

    void logoutKeepsDeviceTokenOnlyWhenExpired_data() {
        QTest::addColumn<bool>("expired");
        QTest::newRow("user signs out") << false;
        QTest::newRow("session expired") << true;
    }

    // The same flag decides both outcomes: logout(true) keeps the device token and reports an
    // expired session, logout(false) removes the token.
    void logoutKeepsDeviceTokenOnlyWhenExpired() {
        QFETCH(bool, expired);
        storeSession(std::nullopt);
        awaitTask(m_devices->save(DeviceToken{"scope", "u1", "host", std::nullopt}));
        const auto notifier = makeNotifier();
        awaitTask(notifier->logout(expired));
        QCOMPARE(bool(awaitTask(m_devices->read())), expired);
        QCOMPARE(notifier->state(), AuthState(AuthLoggedOut{expired}));
    }

    // Against a keyring that stops answering: signing out shows the signed-out state at once,
    // the clean-up ends after one time-out, and the session does not come back.
    void signOutDoesNotWaitForTheKeyring() {
        auto timers = std::make_shared<testsupport::ManualTimerSource>();
        auto keyring = std::make_shared<KeyringState>(timers);
        auto store = std::make_shared<SlowSecureStore>();
        auto storage = std::make_shared<SafeSecureStorage>(store, m_prefs.get(), keyring);
        m_storage = std::make_shared<AuthStorage>(storage);
        m_devices = std::make_shared<DeviceTokenStore>(storage);
        storeSession(std::nullopt);
        const auto notifier = makeNotifier();
        QVERIFY(notifier->loggedIn());

        // The store falls silent only now, since saving and restoring the session above need its
        // answers.
        store->mode = SlowSecureStore::Mode::silent;
        auto signingOut = notifier->logout();
        // Checked before the task is awaited: the state has to change within the call itself, not
        // after the clean-up.
        QCOMPARE(notifier->state(), AuthState(AuthLoggedOut{false}));
        awaitTask(std::move(signingOut)); // no time has passed

        // Moves time by exactly one answer time-out, which must be enough to mark the keyring
        // unavailable.
        timers->advance(keyring->waits().answer);
        QVERIFY(keyring->isUnavailable());
        QTest::qWait(50); // the rest of the clean-up runs at once, on the event loop
        QVERIFY(!awaitTask(m_storage->read()));
        // The next run, with the keyring answering again, finds no session either.
        store->mode = SlowSecureStore::Mode::prompt;
        // The store and preferences are those of the first run, but the KeyringState is new and
        // has not marked the keyring unavailable. The empty read therefore shows that the session
        // is really gone, not merely out of reach.
        const auto later = std::make_shared<AuthStorage>(std::make_shared<SafeSecureStorage>(
            store, m_prefs.get(), std::make_shared<KeyringState>(timers)));
        QVERIFY(!awaitTask(later->read()));
    }

    // Start-up against a keyring that never answers: the session check ends after one time-out
    // (its reads wait together), so the first page follows it.
    void restoreWaitsOneTimeOutAtMost() {
        auto timers = std::make_shared<testsupport::ManualTimerSource>();
        auto keyring = std::make_shared<KeyringState>(timers);
        auto store = std::make_shared<SlowSecureStore>();
        store->mode = SlowSecureStore::Mode::silent;
        auto storage = std::make_shared<SafeSecureStorage>(store, m_prefs.get(), keyring);
        m_storage = std::make_shared<AuthStorage>(storage);
        // Built directly because makeNotifier would wait for a restore that cannot end until the
        // timers are advanced.
        AuthNotifier notifier(m_api, m_storage, nullptr, [this] { return m_now; });
        // Stops one millisecond short of the time-out, where the notifier must still be loading;
        // the last millisecond then has to finish it. Reads that waited one after another would
        // need several time-outs and fail the final check.
        timers->advance(keyring->waits().answer - std::chrono::milliseconds(1));
        QTest::qWait(20);
        QVERIFY(notifier.isLoading());
        timers->advance(std::chrono::milliseconds(1));
        QTRY_COMPARE(notifier.state(), AuthState(AuthLoggedOut{false}));
    }

    // With nothing stored, the restore ends signed out without the expired flag.
    void loginAndRename() {
        const auto notifier = makeNotifier();
        QCOMPARE(notifier->state(), AuthState(AuthLoggedOut{false}));
        awaitTask(notifier->login("e@x.es", "pw"));
        QVERIFY(notifier->loggedIn());
        // The new name shows in the state at once, while the write to storage follows later and is
        // therefore polled.
        notifier->updateUserName("Nuevo");
        QCOMPARE(notifier->loggedIn()->user.name, QString("Nuevo"));
        QTRY_COMPARE(awaitTask(m_storage->read())->user.name, QString("Nuevo"));
    }
};

QTEST_GUILESS_MAIN(TstAuthNotifier)
#include "tst_auth_notifier.moc"
