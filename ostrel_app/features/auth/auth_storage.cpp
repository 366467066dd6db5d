/*
 * Keeps the session, the device token and the biometric credential as text entries in the shared
 * storage, each under its own key. The first two are spread over several entries, and a read
 * yields a value only when all but the expiry are present. The credential is a single JSON entry
 * that can bypass the shared storage on writing. Stored user or credential text that cannot be
 * decoded is removed during the read, so the caller sees the same result as for nothing stored.
 */
#include "ostrel_app/features/auth/auth_storage.h"

#include <nlohmann/json.hpp>

namespace {
QString key(const char* name) {
    return QString::fromLatin1(name);
}
} // namespace

AuthStorage::AuthStorage(std::shared_ptr<SafeSecureStorage> storage)
    : m_storage(std::move(storage)) {}

QCoro::Task<std::optional<StoredSession>> AuthStorage::read() const {
    // The four reads are issued together and awaited together.
    auto accessTask = m_storage->read(key(kAccessToken));
    auto refreshTask = m_storage->read(key(kRefreshToken));
    auto userTask = m_storage->read(key(kUser));
    auto expiryTask = m_storage->read(key(kExpiresAt));
    const auto access = co_await std::move(accessTask);
    const auto refresh = co_await std::move(refreshTask);
    const auto userText = co_await std::move(userTask);
    const auto expiryText = co_await std::move(expiryTask);
    // The expiry is the one optional entry. With an access token and a user but no refresh token,
    // the result is no session, and the entries found stay in storage.
    if (!access || !refresh || !userText) {
        co_return std::nullopt;
    }
    // Declared outside the try because co_await is not allowed in a catch handler: the handler
    // only resets it, and clear() is awaited afterwards.
    std::optional<AuthUser> user;
    try {
        const auto json = nlohmann::ordered_json::parse(userText->toStdString());
        if (!json.is_object()) {
            throw AuthFormatException("stored user is not an object");
        }
        user = AuthUser::fromJson(json);
    } catch (const std::exception&) {
        user.reset();
    }
    if (!user) {
        // Without a usable user the tokens are dropped as well, so later reads stop at the missing
        // entries.
        co_await clear();
        co_return std::nullopt;
    }
    StoredSession session{*access, *refresh, *user,
                          expiryText ? parseIsoUtc(*expiryText) : std::nullopt};
    co_return session;
}

// The response is taken by value so that the coroutine frame owns it across the suspended writes.
QCoro::Task<> AuthStorage::save(LoginResponse response) const {
    co_await m_storage->write(key(kAccessToken), response.tokens.accessToken);
    co_await m_storage->write(key(kRefreshToken), response.tokens.refreshToken);
    co_await m_storage->write(key(kUser), response.user.toJsonText());
    if (response.tokens.expiresAt) {
        co_await m_storage->write(key(kExpiresAt), toIsoUtc(*response.tokens.expiresAt));
    } else {
        // Removes the expiry of an earlier session; otherwise read() would pair the new access
        // token with the old time.
        co_await m_storage->remove(key(kExpiresAt));
    }
}

// Replaces the user entry alone; tokens and expiry stay as stored.
QCoro::Task<> AuthStorage::saveUser(AuthUser user) const {
    co_await m_storage->write(key(kUser), user.toJsonText());
}

QCoro::Task<> AuthStorage::clear() const {
    // The access token goes first, and read() requires it, so once that removal has succeeded the
    // session already reads as absent even if a later one throws.
    for (const char* name : {kAccessToken, kRefreshToken, kUser, kExpiresAt}) {
        co_await m_storage->remove(key(name));
    }
}

DeviceTokenStore::DeviceTokenStore(std::shared_ptr<SafeSecureStorage> storage)
    : m_storage(std::move(storage)) {}

// Reads one entry after another and stops at the first missing one, unlike AuthStorage::read(),
// which starts all its reads up front.
QCoro::Task<std::optional<DeviceToken>> DeviceTokenStore::read() const {
    const auto scope = co_await m_storage->read(key(kScopeToken));
    if (!scope) {
        co_return std::nullopt;
    }
    const auto userId = co_await m_storage->read(key(kUserId));
    if (!userId) {
        co_return std::nullopt;
    }
    const auto deviceId = co_await m_storage->read(key(kDeviceId));
    if (!deviceId) {
        co_return std::nullopt;
    }
    const auto expiryText = co_await m_storage->read(key(kExpiresAt));
    DeviceToken token{*scope, *userId, *deviceId,
                      expiryText ? parseIsoUtc(*expiryText) : std::nullopt};
    co_return token;
}

QCoro::Task<> DeviceTokenStore::save(DeviceToken token) const {
    co_await m_storage->write(key(kScopeToken), token.scopeToken);
    co_await m_storage->write(key(kUserId), token.userId);
    co_await m_storage->write(key(kDeviceId), token.deviceId);
    if (token.expiresAt) {
        co_await m_storage->write(key(kExpiresAt), toIsoUtc(*token.expiresAt));
    } else {
        co_await m_storage->remove(key(kExpiresAt));
    }
    // read() does not use these two keys; each completed save removes what is left under them.
    co_await m_storage->remove(key(kObsoleteAccessToken));
    co_await m_storage->remove(key(kObsoleteRefreshToken));
}

QCoro::Task<> DeviceTokenStore::clear() const {
    for (const char* name : {kScopeToken, kUserId, kDeviceId, kExpiresAt, kObsoleteAccessToken,
                             kObsoleteRefreshToken}) {
        co_await m_storage->remove(key(name));
    }
}

CredentialStore::CredentialStore(std::shared_ptr<SafeSecureStorage> storage,
                                 std::shared_ptr<SecureStore> secureOnly)
    : m_storage(std::move(storage))
    , m_secureOnly(std::move(secureOnly)) {}

QCoro::Task<std::optional<StoredCredential>> CredentialStore::read() const {
    const auto text = co_await m_storage->read(key(kCredential));
    // Empty text counts as no credential and is left in place, whereas text that fails to decode
    // is cleared below.
    if (!text || text->isEmpty()) {
        co_return std::nullopt;
    }
    std::optional<StoredCredential> credential;
    try {
        credential = StoredCredential::fromJsonText(*text);
    } catch (const std::exception&) {
        credential.reset();
    }
    if (!credential) {
        co_await clear();
    }
    co_return credential;
}

QCoro::Task<> CredentialStore::write(StoredCredential credential) const {
    if (!m_secureOnly) {
        co_await m_storage->write(key(kCredential), credential.toJsonText());
        co_return;
    }
    // The local handle keeps the store alive while the write is suspended, even if this object is
    // destroyed meanwhile.
    const auto secure = m_secureOnly;
    const SecureStoreResult result =
        co_await secure->write(key(kCredential), credential.toJsonText());
    // The store reports failure through a status, which is turned into an exception so that the
    // caller cannot mistake it for a saved credential.
    if (result.status != SecureStoreResult::Status::Ok) {
        throw SecureStorageException("the secure storage did not keep the credential");
    }
}

QCoro::Task<> CredentialStore::clear() const {
    // Goes through m_storage even when write() used m_secureOnly, as read() does, so both must
    // reach the same entry.
    co_await m_storage->remove(key(kCredential));
}

QCoro::Task<> CredentialStore::purgeLegacy() const {
    // The current credential key is not in this list, so a purge leaves it alone.
    for (const char* name : kLegacyKeys) {
        co_await m_storage->remove(key(name));
    }
}
