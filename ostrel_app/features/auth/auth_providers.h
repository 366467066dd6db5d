#pragma once

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_notifier.h"
#include "ostrel_app/features/auth/auth_storage.h"
#include "ostrel_app/features/auth/session_user_id.h"

#include <memory>
#include <optional>

// The signed-in user as screens see it.
struct UserInfo {
    QString id;
    QString name;
    QString email;
    std::optional<QString> externalProvider;
    bool operator==(const UserInfo&) const = default;
};

// The platform's secure storage (the desktop Secret Service).
extern const Provider<std::shared_ptr<SecureStore>> secureStoreProvider;
// How the app waits for the keyring, and whether it still does (process-wide by default).
extern const Provider<std::shared_ptr<KeyringState>> keyringStateProvider;
extern const Provider<std::shared_ptr<SafeSecureStorage>> safeSecureStorageProvider;
extern const Provider<std::shared_ptr<AuthStorage>> authStorageProvider;
extern const Provider<std::shared_ptr<DeviceTokenStore>> deviceTokenStoreProvider;
extern const Provider<std::shared_ptr<CredentialStore>> credentialStoreProvider;

// One instance for the process; a new UI language is written into it in place, so the session
// manager that depends on it survives language switches.
extern const Provider<std::shared_ptr<AuthApi>> authApiProvider;
extern const Provider<std::shared_ptr<ExternalLoginApi>> externalLoginApiProvider;

// The session manager. Lives as long as the container; sets the client's unauthorized hook while
// it lives.
extern const NotifierProvider<AuthNotifier> authProvider;
extern const Provider<std::optional<UserInfo>> userProvider;
