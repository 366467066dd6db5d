#pragma once

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/features/auth/auth_exceptions.h"
#include "ostrel_app/features/auth/auth_models.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QLoggingCategory>

#include <memory>
#include <optional>

class DeviceTokenStore;

// E-mail/password sign-in, one-time codes, refresh, registration and reset e-mails. One
// instance lives for the process; a language change is written into it in place.
class AuthApi {
public:
    // baseUrl: the service's, unless a test or host points elsewhere.
    explicit AuthApi(std::optional<QString> languageCode,
                     std::optional<QString> baseUrl = std::nullopt);
    virtual ~AuthApi();

    const std::optional<QString>& languageCode() const { return m_languageCode; }
    void setLanguageCode(std::optional<QString> languageCode);

    virtual QCoro::Task<LoginResponse> signIn(QString email, QString password);
    virtual QCoro::Task<LoginResponse> verifyOtp(QString code, QString email);
    // On a fresh client each time, so the refresh token travels only as a cookie.
    virtual QCoro::Task<LoginResponse> refreshTokens(QString refreshToken);
    virtual QCoro::Task<AuthUser> registerAccount(QDate birthdate, QString email, QString name,
                                                  QString password, QString repeatPassword,
                                                  QString surname);
    virtual QCoro::Task<QString> sendResetEmail(QString email);

    static bool looksLikeEmailTaken(const QString& message);

private:
    std::optional<QString> m_languageCode;
    std::optional<QString> m_baseUrl;
    std::unique_ptr<ostrel::ApiClient> m_client;
};

struct ExternalLoginStart {
    QString url;
    QString state;
};

// Result of one poll of an external sign-in: success is not pending and no error.
struct ExternalLoginAttempt {
    bool pending = false;
    std::optional<QString> error;
};

QString externalLoginWireName(ExternalLoginType type);
QString externalLoginLabel(ExternalLoginType type);
std::optional<ExternalLoginType> externalLoginTypeByWireName(const QString& text);

class ExternalLoginApi {
public:
    explicit ExternalLoginApi(std::optional<QString> baseUrl = std::nullopt);
    virtual ~ExternalLoginApi();

    virtual QCoro::Task<ExternalLoginStart> requestLoginUrl(ExternalLoginType type);
    // Throws ExternalLoginPendingException while the participant has not finished signing in.
    virtual QCoro::Task<LoginResponse> fetchSession(QString state);

private:
    std::unique_ptr<ostrel::ApiClient> m_client;
};

struct IssuedScopeToken {
    QString token;
    std::optional<QDateTime> expiresAt;
};

// Expiry of a JSON Web Token from its exp claim; none when the token is not one.
std::optional<QDateTime> jwtExpiry(const QString& token);

class ScopedTokenApi {
public:
    // client carries the session's access token (for create).
    explicit ScopedTokenApi(std::shared_ptr<ostrel::ApiClient> client);
    // A client presenting the scope token as its only credential (for refresh).
    static std::unique_ptr<ScopedTokenApi>
    forRefresh(const QString& scopeToken, std::optional<QString> baseUrl = std::nullopt);
    virtual ~ScopedTokenApi();

    virtual QCoro::Task<IssuedScopeToken> create();
    virtual QCoro::Task<IssuedScopeToken> refresh();

private:
    QCoro::Task<IssuedScopeToken> issue(QString path, QString operation);

    std::shared_ptr<ostrel::ApiClient> m_client;
};

// Keeps a valid scope token stored while the user has schedules on this device.
class DeviceTokenProvisioner {
public:
    DeviceTokenProvisioner(std::shared_ptr<DeviceTokenStore> store,
                           std::shared_ptr<ScopedTokenApi> api, QString userId, QString deviceId);

    QCoro::Task<> sync(bool hasSchedules);

    const QString& userId() const { return m_userId; }
    const QString& deviceId() const { return m_deviceId; }

private:
    std::shared_ptr<DeviceTokenStore> m_store;
    std::shared_ptr<ScopedTokenApi> m_api;
    QString m_userId;
    QString m_deviceId;
};

class AuthNotifier;

// The verify and resend steps behind the one-time-code dialog.
class OtpChallenge {
public:
    OtpChallenge(AuthApi& api, AuthNotifier& notifier, QString password, AuthUser user);

    // None on success (the session is stored and signed in); otherwise the text to show.
    QCoro::Task<std::optional<QString>> verify(QString code);
    // Asks for a new code; errors other than the expected "code required" reach the caller.
    QCoro::Task<> resend();

    const AuthUser& user() const { return m_user; }

private:
    AuthApi& m_api;
    AuthNotifier& m_notifier;
    QString m_password;
    AuthUser m_user;
};
