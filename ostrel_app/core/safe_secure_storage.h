#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class QSettings;

Q_DECLARE_LOGGING_CATEGORY(lcSecureStorage)

// One answer of the platform's secure storage.
struct SecureStoreResult {
    enum class Status {
        Ok,
        NotFound,
        // The secure storage is unavailable or refused (no bus, no secret service, locked or
        // absent collection, denied, no answer in time).
        PlatformError,
        OtherError,
    };
    Status status = Status::Ok;
    QString value;
    QString code;
    QString details;
};

// The platform's secure key-value storage. The desktop implementation talks to the Secret
// Service through QtKeychain; tests can substitute their own.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<SecureStoreResult> read(QString key) = 0;
    virtual QCoro::Task<SecureStoreResult> write(QString key, QString value) = 0;
    virtual QCoro::Task<SecureStoreResult> remove(QString key) = 0;
};

class KeychainSecureStore final : public SecureStore {
public:
    // A keyring prompt that nobody answers must not hang the app or a headless run.
    static constexpr std::chrono::milliseconds kDefaultTimeout{8000};

    explicit KeychainSecureStore(QString service,
                                 std::chrono::milliseconds timeout = kDefaultTimeout);

    QCoro::Task<SecureStoreResult> read(QString key) override;
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override;
    QCoro::Task<SecureStoreResult> remove(QString key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

struct SecureStorageException : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Secure storage with the preferences store as fallback when the secure side is unavailable
// or rejects a write. Values never reach the log, only their lengths.
class SafeSecureStorage {
public:
    // The preferences file may hold fallback secrets, so it is kept owner-only.
    SafeSecureStorage(std::shared_ptr<SecureStore> secure, QSettings* preferences);

    QCoro::Task<std::optional<QString>> read(QString key) const;
    QCoro::Task<> write(QString key, QString value) const;
    QCoro::Task<> remove(QString key) const;

private:
    void syncPreferences() const;

    std::shared_ptr<SecureStore> m_secure;
    QSettings* m_preferences;
};

// Restricts a preferences file to its owner, creating it empty first when it does not exist.
void restrictPreferencesFile(QSettings& settings);
