#pragma once

#include "ostrel_app/core/safe_secure_storage.h"
#include "ostrel_app/features/auth/auth_models.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The signed-in session. Every read goes to storage; nothing is cached in memory.
class AuthStorage {
public:
    static constexpr const char* kAccessToken = "auth.access_token";
    static constexpr const char* kRefreshToken = "auth.refresh_token";
    static constexpr const char* kUser = "auth.user";
    static constexpr const char* kExpiresAt = "auth.expires_at";

    explicit AuthStorage(std::shared_ptr<SafeSecureStorage> storage);

    QCoro::Task<std::optional<StoredSession>> read() const;
    QCoro::Task<> save(LoginResponse response) const;
    QCoro::Task<> saveUser(AuthUser user) const;
    QCoro::Task<> clear() const;
    // While the token lives, the keyring gets the time a user needs to answer its prompt.
    std::shared_ptr<void> waitForUser() const { return m_storage->keyring()->waitForUser(); }

private:
    std::shared_ptr<SafeSecureStorage> m_storage;
    std::shared_ptr<SecureStore> m_secureOnly;
};

// The scope token that lets a closed-app scheduled analysis act for this user on this device.
class DeviceTokenStore {
public:
    static constexpr const char* kScopeToken = "device.scope_token";
    static constexpr const char* kUserId = "device.user_id";
    static constexpr const char* kDeviceId = "device.device_id";
    static constexpr const char* kExpiresAt = "device.expires_at";
    static constexpr const char* kObsoleteAccessToken = "device.access_token";
    static constexpr const char* kObsoleteRefreshToken = "device.refresh_token";

    explicit DeviceTokenStore(std::shared_ptr<SafeSecureStorage> storage);

    QCoro::Task<std::optional<DeviceToken>> read() const;
    QCoro::Task<> save(DeviceToken token) const;
    QCoro::Task<> clear() const;

private:
    std::shared_ptr<SafeSecureStorage> m_storage;
    std::shared_ptr<SecureStore> m_secureOnly;
};

// The e-mail/password pair behind biometric sign-in. Given the secure store, a write goes there
// only: a password never lands in the plain preferences file, so a failed write throws.
class CredentialStore {
public:
    static constexpr const char* kCredential = "biometric.credential";
    static constexpr const char* kLegacyKeys[] = {"vault.credentials", "vault.pin.hash",
                                                  "vault.pin.salt", "vault.pin.device_unlock"};

    explicit CredentialStore(std::shared_ptr<SafeSecureStorage> storage,
                             std::shared_ptr<SecureStore> secureOnly = nullptr);

    QCoro::Task<std::optional<StoredCredential>> read() const;
    QCoro::Task<> write(StoredCredential credential) const;
    QCoro::Task<> clear() const;
    // Removes the entries of an earlier credential feature; runs at every interactive start.
    QCoro::Task<> purgeLegacy() const;

private:
    std::shared_ptr<SafeSecureStorage> m_storage;
    std::shared_ptr<SecureStore> m_secureOnly;
};
