/*
 * Runs the session manager inside a real ProviderContainer, with HTTP calls going to a local
 * server that gives canned replies. Each test sets its replies, builds a container with
 * makeContainer, and reads authProvider, which creates the manager and installs the unauthorized
 * hook. That hook is static on ApiClient, so it is shared by clients outside the container and has
 * to disappear with the container. The secure store is passed in by the test, which can fill it
 * beforehand and inspect it afterwards.
 */
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"
#include "testsupport/memory_secure_store.h"

#include <QHash>

#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

using testsupport::awaitTask;
using testsupport::CannedHttpServer;
using testsupport::CannedReply;

namespace {

using MemoryStore = testsupport::MemorySecureStore;

} // namespace

// The session manager wired through the container: the 401 hook, the derived user providers
// and the language written into the one authentication client.
class TstAuthProviders : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Shared by the tests of this class, so replies and the list of seen requests carry over from
    // one to the next.
    CannedHttpServer m_server;

    std::unique_ptr<ProviderContainer> makeContainer(std::shared_ptr<MemoryStore> secure) {
        auto prefs = std::make_shared<QSettings>(m_dir.filePath("p.ini"), QSettings::IniFormat);
        const QString base = m_server.baseUrl();
        ProviderContainer::Options options;
        options.overrides.push_back(sharedPreferencesProvider.overrideWithValue(prefs));
        options.overrides.push_back(
            secureStoreProvider.overrideWithValue(std::shared_ptr<SecureStore>(secure)));
        options.overrides.push_back(deviceLocaleProvider.overrideWithValue(QLocale("en")));
        // The lambda runs when the provider is first needed, after makeContainer has returned, so
        // it holds its own copy of base.
        options.overrides.push_back(authApiProvider.overrideWith([base](Ref ref) {
            auto api = std::make_shared<AuthApi>(ref.read(appLanguageCodeProvider), base);
            // The listener holds the client weakly, so it does not keep it alive; after the client
            // is gone, a language change does nothing.
            std::weak_ptr<AuthApi> weak = api;
            // The language is read once at creation, and later changes are written into the same
            // client. The session manager built on it can thus stay in place when the language
            // changes.
            ref.listen(appLanguageCodeProvider, [weak](const QString& code) {
                if (auto live = weak.lock()) {
                    live->setLanguageCode(code);
                }
            });
            return api;
        }));
        return std::make_unique<ProviderContainer>(std::move(options));
    }

private slots:
    void sessionFlowsThroughTheContainer() {
        m_server.answer(
            "/api/v1/auth/login",
            CannedReply{
                200,
                R"({"accessToken":"A1","refreshToken":"R1","user":{"id":"u7","name":"Ana"}})",
                {}});
        auto secure = std::make_shared<MemoryStore>();
        auto container = makeContainer(secure);

        // Building the container installs nothing; the hook appears only when authProvider is
        // first read.
        QVERIFY(!ostrel::ApiClient::hasUnauthorizedHook());
        container->read(authProvider);
        QVERIFY(ostrel::ApiClient::hasUnauthorizedHook());
        // The restore has to finish before the login, so that the check for "no user" sees its
        // result.
        QTRY_VERIFY(!container->notifier(authProvider).isLoading());
        QCOMPARE(container->read(sessionUserIdProvider), std::optional<QString>());

        std::optional<QString> seenUser;
        auto subscription = container->listen(
            sessionUserIdProvider, [&](const std::optional<QString>& id) { seenUser = id; }, true);
        awaitTask(container->notifier(authProvider).login("ana@x.es", "pw"));
        // The listener must have been called by the time login completes; there is no polling
        // here.
        QCOMPARE(seenUser, std::optional<QString>("u7"));
        QCOMPARE(container->read(userProvider)->name, QString("Ana"));
        QVERIFY(secure->items.contains(AuthStorage::kAccessToken));

        // A language switch reaches the next sign-in call without a new session manager.
        AuthNotifier* before = &container->notifier(authProvider);
        // Switches the language between two sign-ins. The notifier's address must be unchanged,
        // while the latest request, the second login, must carry "es".
        container->notifier(localeNotifierProvider).set(QLocale("es"));
        awaitTask(container->notifier(authProvider).logout());
        QCOMPARE(seenUser, std::optional<QString>());
        awaitTask(container->notifier(authProvider).login("ana@x.es", "pw"));
        QCOMPARE(&container->notifier(authProvider), before);
        QCOMPARE(m_server.seen.last().header("Accept-Language"), QByteArray("es"));

        // The subscription is released before the container it belongs to is destroyed.
        subscription = {};
        container.reset();
        QVERIFY(!ostrel::ApiClient::hasUnauthorizedHook());
    }

    // The refresh is answered with 401 as well, so the silent refresh after the rejected call
    // cannot rescue the session. The stored session has no expiry, so it is restored as it stands
    // and the update call is what sets off the refresh.
    void unauthorizedHookEndsARejectedSession() {
        m_server.answer("/api/v1/auth/refresh", CannedReply{401, R"({"message":"expired"})", {}});
        m_server.answer("/api/v1/user/update-user", CannedReply{401, "{}", {}});
        auto secure = std::make_shared<MemoryStore>();
        secure->items.insert(AuthStorage::kAccessToken, "A1");
        secure->items.insert(AuthStorage::kRefreshToken, "R1");
        secure->items.insert(AuthStorage::kUser, R"({"id":"u7"})");
        auto container = makeContainer(secure);
        container->read(authProvider);
        QTRY_VERIFY(container->notifier(authProvider).loggedIn());

        // This client is created outside the container; its 401 reaches the session manager only
        // through the static hook.
        ostrel::ApiClient client(
            ostrel::ApiClientOptions{.accessToken = QString("A1"), .baseUrl = m_server.baseUrl()});
        // The caller still gets its own exception. Ending the session may take longer, so the
        // state below is polled.
        QVERIFY_THROWS_EXCEPTION(ostrel::ApiException,
                                 awaitTask(client.put("/user/update-user", ostrel::Json())));
        QTRY_COMPARE(container->read(authProvider), AuthState(AuthLoggedOut{true}));
        QVERIFY(!secure->items.contains(AuthStorage::kAccessToken));
    }
};

QTEST_GUILESS_MAIN(TstAuthProviders)
#include "tst_auth_providers.moc"
