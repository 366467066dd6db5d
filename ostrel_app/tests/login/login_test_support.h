/*
 * Builds a provider container for sign-in tests in which the keyring, authentication client,
 * biometrics, timers and URL opener are replaced, so sign-in runs without a real keyring, sensor
 * or browser. A test sets the answer functions and flags on the fakes, drives the code through the
 * container, then reads what the fakes recorded. Fixture and container share the same fake
 * objects, so a change made after construction counts from the next call. Given a service address,
 * real clients take the place of the authentication fake and the other fakes stay.
 */
#pragma once

// Fakes and a container for the sign-in tests: an in-memory keyring that can refuse writes, an
// authentication client answering from functions, a biometric backend and a dialog host that
// acts on each dialog on the next turn of the event loop.

#include "ostrel_app/core/providers/timer_source.h"
#include "ostrel_app/features/auth/auth_dialogs.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/biometrics/biometric_login_service.h"
#include "ostrel_app/features/login/login_form.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "testsupport/manual_timer_source.h"
#include "testsupport/memory_secure_store.h"

#include <QHash>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace logintest {

using MemoryStore = testsupport::MemorySecureStore;

// Both tokens are derived from the id, so the default gives "A-u1" and "R-u1", and sessions made
// for different ids can be told apart.
inline LoginResponse session(const QString& email, const QString& id = QStringLiteral("u1")) {
    LoginResponse response;
    response.tokens =
        AuthTokens{QStringLiteral("A-") + id, QStringLiteral("R-") + id, std::nullopt};
    response.user.id = id;
    response.user.name = QStringLiteral("Ana");
    response.user.email = email;
    return response;
}

class FakeAuthApi final : public AuthApi {
public:
    using Answer = std::function<LoginResponse(const QString&, const QString&)>;
    // Set the answer before the call that needs it: an empty std::function throws
    // std::bad_function_call. An answer may also throw to imitate a refusal, and the exception
    // then reaches whoever awaits the task.
    Answer onSignIn;
    Answer onVerify;
    QStringList passwordsTried;
    QStringList codesTried;

    FakeAuthApi()
        : AuthApi(QStringLiteral("en"), QStringLiteral("http://127.0.0.1:9/api/v1")) {}

    QCoro::Task<LoginResponse> signIn(QString email, QString password) override {
        // Recorded before the answer runs, so a refused attempt is listed too.
        passwordsTried << password;
        co_return onSignIn(email, password);
    }
    QCoro::Task<LoginResponse> verifyOtp(QString code, QString email) override {
        codesTried << code;
        co_return onVerify(code, email);
    }
};

class FakeBiometricBackend final : public BiometricBackend {
public:
    // These values are read at each call, so a test can change them between two prompts.
    bool supported = true;
    QList<BiometricKind> enrolled{BiometricKind::fingerprint};
    bool pass = true;
    QList<bool> prompts; // biometricOnly of each prompt

    QCoro::Task<bool> isDeviceSupported() override { co_return supported; }
    QCoro::Task<QList<BiometricKind>> enrolledBiometrics() override { co_return enrolled; }
    QCoro::Task<bool> authenticate(bool biometricOnly, QString) override {
        prompts << biometricOnly;
        co_return pass;
    }
};

// Shows nothing: records each dialog and lets the test act on it once it is open.
class FakeDialogHost final : public AuthDialogHost {
public:
    using Act = std::function<void(const QString& kind, DialogEntry* entry)>;
    bool shown = true;
    QStringList kinds;
    QList<QPair<QString, bool>> banners;
    Act act;

    bool isShown() const override { return shown; }
    // The shared pointer lives in the coroutine's frame, which keeps the entry alive until its
    // result has arrived.
    QCoro::Task<QVariant> show(QString kind, std::shared_ptr<DialogEntry> entry) override {
        kinds << kind;
        // An external login wait does nothing until its host starts it, so the fake does that here
        // before anything acts on the entry.
        if (auto* wait = qobject_cast<ExternalLoginWait*>(entry.get())) {
            wait->start();
        }
        QPointer<DialogEntry> target(entry.get());
        // Copied now, so a test that replaces act before the timer fires changes only later
        // dialogs.
        const Act acting = act;
        // The zero delay lets this coroutine reach the co_await below before the action completes
        // the entry. The guarded pointer covers an entry destroyed in the meantime.
        QTimer::singleShot(0, [target, kind, acting] {
            if (target && acting) {
                acting(kind, target.data());
            }
        });
        co_return co_await entry->result();
    }
    void showBanner(const QString& text, bool error) override { banners.append({text, error}); }
};

// A container wired to the fakes; the session manager has finished restoring (signed out).
struct Fixture {
    // Members are destroyed in reverse order: the container goes first, then the fakes and the
    // settings, and last the directory that holds the settings file.
    QTemporaryDir dir;
    std::shared_ptr<QSettings> prefs;
    std::shared_ptr<MemoryStore> secure = std::make_shared<MemoryStore>();
    std::shared_ptr<FakeAuthApi> api = std::make_shared<FakeAuthApi>();
    std::shared_ptr<FakeBiometricBackend> biometrics = std::make_shared<FakeBiometricBackend>();
    std::shared_ptr<testsupport::ManualTimerSource> timers =
        std::make_shared<testsupport::ManualTimerSource>();
    QStringList openedUrls;
    bool browserOpens = true;
    std::unique_ptr<ProviderContainer> container;

    // serviceUrl: real authentication clients against that service instead of the fake.
    // extra: further overrides (the router's splash wait in page tests).
    explicit Fixture(std::optional<QString> serviceUrl = std::nullopt,
                     std::vector<Override> extra = {}) {
        prefs = std::make_shared<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        ProviderContainer::Options options;
        options.overrides = std::move(extra);
        options.overrides.push_back(sharedPreferencesProvider.overrideWithValue(prefs));
        // The override takes the interface pointer, while the member keeps the concrete type so
        // that tests can look into its items.
        options.overrides.push_back(
            secureStoreProvider.overrideWithValue(std::shared_ptr<SecureStore>(secure)));
        // Pins the language, because tests compare English message texts.
        options.overrides.push_back(deviceLocaleProvider.overrideWithValue(QLocale("en")));
        if (serviceUrl) {
            // In this branch the api member still exists but is not plugged in, so its answers and
            // records play no part.
            options.overrides.push_back(authApiProvider.overrideWithValue(
                std::make_shared<AuthApi>(QStringLiteral("en"), *serviceUrl)));
            options.overrides.push_back(externalLoginApiProvider.overrideWithValue(
                std::make_shared<ExternalLoginApi>(*serviceUrl)));
        } else {
            options.overrides.push_back(
                authApiProvider.overrideWithValue(std::shared_ptr<AuthApi>(api)));
        }
        options.overrides.push_back(biometricBackendProvider.overrideWithValue(
            std::shared_ptr<BiometricBackend>(biometrics)));
        options.overrides.push_back(
            timerSourceProvider.overrideWithValue(std::shared_ptr<TimerSource>(timers)));
        // The lambda keeps this, so the fixture must stay at the same address for as long as the
        // container lives.
        options.overrides.push_back(urlOpenerProvider.overrideWithValue([this](const QUrl& url) {
            openedUrls << url.toString();
            return browserOpens;
        }));
        container = std::make_unique<ProviderContainer>(std::move(options));
    }

    AuthNotifier& auth() { return container->notifier(authProvider); }
    bool signedIn() { return auth().loggedIn() != nullptr; }
};

} // namespace logintest
