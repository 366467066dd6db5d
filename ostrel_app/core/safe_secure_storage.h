#pragma once

#include "ostrel_app/core/providers/timer_source.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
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
    // Only a backstop for a job that never ends: the waits that matter are KeyringState's.
    static constexpr std::chrono::milliseconds kDefaultTimeout{std::chrono::minutes(10)};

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

// How long a keyring call may take: an ordinary one, one while the user is waited for.
struct KeyringWaits {
    std::chrono::milliseconds answer{8000};
    std::chrono::milliseconds userAnswer{std::chrono::minutes(5)};
    // A call waiting for the user this long is most likely held by a prompt.
    std::chrono::milliseconds promptHint{1500};
};

// What the app learnt about the keyring in this process, and how long it waits for it. A call
// without an answer in time counts as a platform error, and from then on the keyring counts as
// unavailable for the rest of the process: QtKeychain runs its jobs one at a time, so every
// later call would queue behind the silent one. While someone waits for the user (an
// interactive sign-in holds a `waitForUser()` token) calls get a generous bound instead: the
// desktop may be showing a keyring prompt, and `askingUser` tells the UI so.
class KeyringState : public QObject {
    Q_OBJECT

public:
    using Waits = KeyringWaits;

    explicit KeyringState(std::shared_ptr<TimerSource> timers = nullptr, Waits waits = {},
                          QObject* parent = nullptr);
    // The app's one (Qt timers, default waits).
    static std::shared_ptr<KeyringState> process();

    const Waits& waits() const { return m_waits; }
    TimerSource& timers() const { return *m_timers; }

    bool isUnavailable() const { return m_unavailable; }
    // Logs one warning the first time.
    void markUnavailable(const QString& why);
    // A late answer showed the keyring works after all.
    void markAvailable();

    // Calls wait for the user while a returned token lives.
    [[nodiscard]] std::shared_ptr<void> waitForUser();
    bool isWaitingForUser() const { return m_patience > 0; }

    bool isAskingUser() const { return m_asking > 0; }
    // A call that waits for the user began or stopped looking like a prompt.
    void beginAsking();
    void endAsking();

signals:
    void askingUserChanged(bool asking);

private:
    std::shared_ptr<TimerSource> m_timers;
    Waits m_waits;
    bool m_unavailable = false;
    int m_patience = 0;
    int m_asking = 0;
};

// Any SecureStore bounded by a KeyringState (see there). When a write that timed out is answered
// later, `lateWrite` hears of it (the value is in the keyring after all).
class BoundedSecureStore final : public SecureStore {
public:
    using LateWrite = std::function<void(const QString& key, const QString& value)>;

    BoundedSecureStore(std::shared_ptr<SecureStore> inner, std::shared_ptr<KeyringState> state,
                       LateWrite lateWrite = {});

    QCoro::Task<SecureStoreResult> read(QString key) override;
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override;
    QCoro::Task<SecureStoreResult> remove(QString key) override;

private:
    QCoro::Task<SecureStoreResult> bounded(QString operation, QString key,
                                           QCoro::Task<SecureStoreResult> call,
                                           std::function<void(const SecureStoreResult&)> late);

    std::shared_ptr<SecureStore> m_inner;
    std::shared_ptr<KeyringState> m_state;
    LateWrite m_lateWrite;
};

// Secure storage with the preferences store as fallback when the secure side is unavailable
// or rejects a write. A value the keyring holds is never left in the fallback as well: a
// keyring write or read of a key removes that key's fallback copy. When a delete or a write
// does not reach the keyring, its copy is marked outdated in the preferences, so a signed-out
// session or an old token never comes back from it. Values never reach the log, only lengths.
class SafeSecureStorage {
public:
    // The preferences file may hold fallback secrets, so it is kept owner-only.
    SafeSecureStorage(std::shared_ptr<SecureStore> secure, QSettings* preferences,
                      std::shared_ptr<KeyringState> keyring = KeyringState::process());

    QCoro::Task<std::optional<QString>> read(QString key) const;
    QCoro::Task<> write(QString key, QString value) const;
    QCoro::Task<> remove(QString key) const;

    const std::shared_ptr<KeyringState>& keyring() const { return m_keyring; }
    // The keyring alone, with the same bounds (for what must never reach the fallback).
    std::shared_ptr<SecureStore> secureOnly() const { return m_secure; }

private:
    // The preferences' note (never a value) that the keyring's copy of a key is outdated.
    static QString staleMark(const QString& key);
    bool isStale(const QString& key) const;
    void setStale(const QString& key, bool stale) const;
    void syncPreferences() const;
    void dropFallbackCopy(const QString& key, const QString& why) const;

    std::shared_ptr<KeyringState> m_keyring;
    std::shared_ptr<SecureStore> m_secure;
    QSettings* m_preferences;
};

// Restricts a preferences file to its owner, creating it empty first when it does not exist.
void restrictPreferencesFile(QSettings& settings);
