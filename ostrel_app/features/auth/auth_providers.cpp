/*
 * Builds the sign-in objects and connects them through providers. The secure store, the keyring
 * state and the preferences feed one storage wrapper, which the session, device-token and
 * credential stores share. The session notifier is built from the API object and two of those
 * stores, and a hook on the API client leads rejected requests back to it. The user value is
 * derived from the notifier's state.
 */
#include "ostrel_app/features/auth/auth_providers.h"

#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/settings/shared_preferences.h"

namespace {
// Keychain service under which the app's items live.
const QString kKeychainService = QStringLiteral("ostrel");
} // namespace

const Provider<std::shared_ptr<SecureStore>> secureStoreProvider(
    QStringLiteral("secureStoreProvider"),
    [](Ref) -> std::shared_ptr<SecureStore> {
        return std::make_shared<KeychainSecureStore>(kKeychainService);
    },
    Lifetime::KeepAlive);

const Provider<std::shared_ptr<KeyringState>> keyringStateProvider(
    QStringLiteral("keyringStateProvider"), [](Ref) { return KeyringState::process(); },
    Lifetime::KeepAlive);

const Provider<std::shared_ptr<SafeSecureStorage>>
    safeSecureStorageProvider(QStringLiteral("safeSecureStorageProvider"), [](Ref ref) {
        const auto prefs = ref.watch(sharedPreferencesProvider);
        // The storage gets a raw pointer to the preferences, and the local handle ends with this
        // lambda, so the preferences must be kept alive elsewhere.
        return std::make_shared<SafeSecureStorage>(ref.watch(secureStoreProvider), prefs.get(),
                                                   ref.watch(keyringStateProvider));
    });

const Provider<std::shared_ptr<AuthStorage>>
    authStorageProvider(QStringLiteral("authStorageProvider"), [](Ref ref) {
        return std::make_shared<AuthStorage>(ref.watch(safeSecureStorageProvider));
    });

const Provider<std::shared_ptr<DeviceTokenStore>>
    deviceTokenStoreProvider(QStringLiteral("deviceTokenStoreProvider"), [](Ref ref) {
        return std::make_shared<DeviceTokenStore>(ref.watch(safeSecureStorageProvider));
    });

const Provider<std::shared_ptr<CredentialStore>>
    credentialStoreProvider(QStringLiteral("credentialStoreProvider"), [](Ref ref) {
        const auto storage = ref.watch(safeSecureStorageProvider);
        // The password goes to the keyring only, with the keyring's usual bounds.
        return std::make_shared<CredentialStore>(storage, storage->secureOnly());
    });

const Provider<std::shared_ptr<AuthApi>> authApiProvider(
    QStringLiteral("authApiProvider"),
    [](Ref ref) {
        // Reads the language once without subscribing; a watch would rebuild this object on a
        // language change, and authProvider, which watches it, too.
        auto api = std::make_shared<AuthApi>(ref.read(appLanguageCodeProvider));
        // The listener holds the API weakly, so it does not keep it alive; once the object is
        // gone, a language change does nothing.
        std::weak_ptr<AuthApi> weak = api;
        ref.listen(appLanguageCodeProvider, [weak](const QString& code) {
            if (const auto live = weak.lock()) {
                live->setLanguageCode(code);
            }
        });
        return api;
    },
    Lifetime::KeepAlive);

const Provider<std::shared_ptr<ExternalLoginApi>> externalLoginApiProvider(
    QStringLiteral("externalLoginApiProvider"),
    [](Ref) { return std::make_shared<ExternalLoginApi>(); }, Lifetime::KeepAlive);

const NotifierProvider<AuthNotifier> authProvider(
    QStringLiteral("authProvider"),
    [](Ref ref) {
        auto notifier = std::make_unique<AuthNotifier>(ref.watch(authApiProvider),
                                                       ref.watch(authStorageProvider),
                                                       ref.watch(deviceTokenStoreProvider));
        QPointer<AuthNotifier> target(notifier.get());
        // The hook is set on the class and can be called after the notifier is destroyed; the
        // QPointer then reads as null.
        ostrel::ApiClient::setUnauthorizedHook([target] {
            if (target && target->isMounted()) {
                // The pointer is passed as a parameter because a coroutine copies parameters into
                // its frame, while captures would die with this temporary lambda. Nobody awaits
                // the task, so exceptions end here.
                [](QPointer<AuthNotifier> t) -> QCoro::Task<> {
                    try {
                        co_await t->handleUnauthorized();
                    } catch (...) {
                        // The request that got the 401 already failed to its caller.
                    }
                }(target);
            }
        });
        ref.onDispose([] { ostrel::ApiClient::setUnauthorizedHook({}); });
        return notifier;
    },
    Lifetime::KeepAlive);

const Provider<std::optional<UserInfo>>
    userProvider(QStringLiteral("userProvider"), [](Ref ref) -> std::optional<UserInfo> {
        const AuthState state = ref.watch(authProvider);
        // Loading and signed-out both give no user. The tokens are left out, so a refresh that
        // keeps the user yields an equal value.
        if (const auto* in = std::get_if<AuthLoggedIn>(&state)) {
            return UserInfo{in->user.id, in->user.name, in->user.email, in->user.externalProvider};
        }
        return std::nullopt;
    });
