#pragma once

#include "ostrel_app/core/providers/state_notifier.h"
#include "ostrel_app/features/auth/auth_models.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class AuthApi;
class AuthStorage;
class DeviceTokenStore;
class StorageClearing;

Q_DECLARE_LOGGING_CATEGORY(lcAuth)

struct AuthLoading {
    bool operator==(const AuthLoading&) const = default;
};
struct AuthLoggedOut {
    // True only when the service rejected the session and a silent refresh failed.
    bool expired = false;
    bool operator==(const AuthLoggedOut&) const = default;
};
struct AuthLoggedIn {
    QString accessToken;
    QString refreshToken;
    AuthUser user;
    std::optional<QDateTime> expiresAt;
    bool operator==(const AuthLoggedIn&) const = default;
};
using AuthState = std::variant<AuthLoading, AuthLoggedOut, AuthLoggedIn>;

// Owns the signed-in session of the interactive app: restores it, refreshes it ahead of
// expiry, reacts to rejected requests and ends it. The only writer of AuthStorage here.
class AuthNotifier : public StateNotifier<AuthState> {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // deviceTokens may be null. Restoring starts at once, without being awaited.
    AuthNotifier(std::shared_ptr<AuthApi> api, std::shared_ptr<AuthStorage> storage,
                 std::shared_ptr<DeviceTokenStore> deviceTokens, Clock clock = {},
                 QObject* parent = nullptr);
    ~AuthNotifier() override;

    const AuthLoggedIn* loggedIn() const { return std::get_if<AuthLoggedIn>(&state()); }
    bool isLoading() const { return std::holds_alternative<AuthLoading>(state()); }

    QCoro::Task<> login(QString email, QString password);
    QCoro::Task<> adoptSession(LoginResponse response);
    QCoro::Task<> completeTwoFactorLogin(AuthTokens tokens, AuthUser user);
    QCoro::Task<bool> ensureValidSession();
    QCoro::Task<bool> tryRefreshSilently();
    QCoro::Task<> handleUnauthorized();
    QCoro::Task<> logout(bool expired = false);
    void updateUserName(const QString& name);

    // The delay of the pending proactive refresh, for diagnostics and tests.
    std::optional<qint64> proactiveRefreshDelayMs() const;
    // Runs the pending proactive refresh now (tests; the timer does the same).
    void fireProactiveRefresh();
    bool isRefreshing() const { return m_refreshing; }

signals:
    void stateChanged();
    // One refresh ended; waiters use its outcome instead of starting their own.
    void refreshFinished(bool succeeded);

private:
    QCoro::Task<> restore();
    QCoro::Task<> clearStored(bool expired, std::shared_ptr<StorageClearing> clearing);
    QCoro::Task<> waitForClearing();
    QCoro::Task<> tryRefresh(QString refreshToken, AuthUser user);
    // Steps shared by both refresh kinds; throws on failure.
    QCoro::Task<> refreshAndStore(QString refreshToken, AuthUser user, quint64 generation);
    QCoro::Task<bool> waitForRunningRefresh();
    void transitionToLoggedIn(const QString& accessToken, std::optional<QDateTime> expiresAt,
                              const QString& refreshToken, const AuthUser& user);
    void scheduleProactiveRefresh(std::optional<QDateTime> expiresAt, const QString& refreshToken,
                                  const AuthUser& user);
    void cancelTimer();
    void changeState(AuthState next);
    QDateTime now() const;

    std::shared_ptr<AuthApi> m_api;
    std::shared_ptr<AuthStorage> m_storage;
    std::shared_ptr<DeviceTokenStore> m_deviceTokens;
    Clock m_clock;
    bool m_refreshing = false;
    // Bumped whenever a session starts or ends, so a refresh that finishes after the user signed
    // out (or in again) cannot bring back the session it started from.
    quint64 m_sessionGeneration = 0;
    QTimer m_refreshTimer;
    std::optional<qint64> m_refreshDelayMs;
    std::function<void()> m_onRefreshTimer;
    // The stored session of a sign-out still being removed; a new sign-in waits for it.
    std::shared_ptr<StorageClearing> m_clearing;
};

// A sign-out's removal of the stored session, which runs behind the signed-out page.
class StorageClearing : public QObject {
    Q_OBJECT
public:
    bool done = false;
    void finish() {
        done = true;
        emit finished();
    }
signals:
    void finished();
};
