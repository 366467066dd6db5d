#pragma once

// A provider container for screen-data providers against a CannedHttpServer: the session (user
// id and access token) is set by the test, time moves only when the test says so, and a
// "screen" records every state it is shown. Tests link ostrel_app_services.

#include "ostrel_app/core/cache/screen_cache.h"
#include "ostrel_app/core/locale_aware_api_client.h"
#include "ostrel_app/core/providers/timer_source.h"
#include "ostrel_app/features/auth/session_access_token.h"
#include "ostrel_app/features/auth/session_user_id.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "testsupport/canned_http_server.h"
#include "testsupport/manual_timer_source.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace testsupport {

struct TestSession {
    std::optional<QString> userId;
    std::optional<QString> accessToken;
    bool operator==(const TestSession&) const = default;
};

// Stands in for the session manager: what sessionUserIdProvider and sessionAccessTokenProvider
// derive from.
class TestSessionNotifier : public StateNotifier<TestSession> {
public:
    TestSessionNotifier()
        : StateNotifier<TestSession>(TestSession{}) {}
    void signIn(const QString& userId, const QString& token) { setState({userId, token}); }
    void signOut() { setState({}); }
};

inline const NotifierProvider<TestSessionNotifier> testSessionProvider(
    QStringLiteral("testSessionProvider"),
    [](Ref) { return std::make_unique<TestSessionNotifier>(); }, Lifetime::KeepAlive);

// Runs what was queued for the next event-loop turns (screen-cache bookkeeping, disposal).
inline void nextTurns() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

struct ScreenDataFixture {
    CannedHttpServer server;
    QTemporaryDir dir;
    std::shared_ptr<ManualTimerSource> clock = std::make_shared<ManualTimerSource>();
    std::unique_ptr<ProviderContainer> container;

    ScreenDataFixture() {
        auto prefs = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        const QString base = server.baseUrl();
        ProviderContainer::Options options;
        options.overrides.push_back(sharedPreferencesProvider.overrideWithValue(prefs));
        options.overrides.push_back(deviceLocaleProvider.overrideWithValue(QLocale("en")));
        options.overrides.push_back(
            timerSourceProvider.overrideWithValue(std::shared_ptr<TimerSource>(clock)));
        options.overrides.push_back(sessionUserIdProvider.overrideWith(
            [](Ref ref) { return ref.watch(testSessionProvider).userId; }));
        options.overrides.push_back(sessionAccessTokenProvider.overrideWith(
            [](Ref ref) { return ref.watch(testSessionProvider).accessToken; }));
        options.overrides.push_back(localeAwareApiClientProvider.overrideWith(
            [base](Ref ref, std::optional<QString> accessToken) {
                ostrel::ApiClientOptions client;
                client.accessToken = std::move(accessToken);
                client.baseUrl = base;
                client.languageCode = ref.watch(appLanguageCodeProvider);
                return std::make_shared<ostrel::ApiClient>(client);
            }));
        container = std::make_unique<ProviderContainer>(std::move(options));
    }

    TestSessionNotifier& session() { return container->notifier(testSessionProvider); }
    void setLanguage(const QString& code) {
        container->notifier(localeNotifierProvider).set(QLocale(code));
    }
    // `path` is relative to the base URL.
    void answer(const QString& path, int status, const QByteArray& body) {
        server.answer(QStringLiteral("/api/v1") + path, CannedReply{status, body, {}});
    }

    // A screen watching `provider`: records every state it is shown, the current one first.
    template <typename P>
    ProviderSubscription open(const P& provider, std::vector<typename P::Value>* shown = nullptr) {
        return container->listen(
            provider,
            [shown](const typename P::Value& v) {
                if (shown) {
                    shown->push_back(v);
                }
            },
            true);
    }
};

} // namespace testsupport
