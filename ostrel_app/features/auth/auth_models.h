#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <stdexcept>

// A sign-in reply or a stored record that cannot be read.
struct AuthFormatException : std::runtime_error {
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
};

// The lower-cased external sign-in provider named in a user object, "external" when only a
// flag says so, none for e-mail/password accounts.
std::optional<QString> parseExternalProvider(const nlohmann::ordered_json& map);

struct AuthUser {
    QString id;
    QString name;
    QString email;
    bool enabled2FA = false;
    bool hasFinishedSurvey = false;
    std::optional<QString> externalProvider;

    // Throws AuthFormatException when a field has the wrong JSON type.
    static AuthUser fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;
    QString toJsonText() const;
    AuthUser withExternalProvider(std::optional<QString> provider) const;
    AuthUser inheritExternalProvider(const AuthUser& previous) const;

    bool operator==(const AuthUser&) const = default;
};

struct AuthTokens {
    QString accessToken;
    QString refreshToken;
    std::optional<QDateTime> expiresAt; // UTC

    // Expired 30 s ahead of time, so a request never leaves with a token about to lapse.
    bool isExpired(const QDateTime& nowUtc = QDateTime::currentDateTimeUtc()) const;

    static std::optional<AuthTokens> fromTokensMap(const nlohmann::ordered_json& map,
                                                   const QDateTime& nowUtc);
};

// Expiry from expiresIn/expires_in (seconds from now) or expiresAt/expires_at (ISO 8601).
std::optional<QDateTime> parseTokenExpiry(const nlohmann::ordered_json& map,
                                          const QDateTime& nowUtc);

struct LoginResponse {
    AuthTokens tokens;
    AuthUser user;

    // body: the decoded reply; headers: reply headers with lower-case names. Throws
    // AuthFormatException when no pair of tokens can be found.
    static LoginResponse fromJson(const nlohmann::ordered_json& body,
                                  const QMap<QString, QString>& headers,
                                  const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());
    LoginResponse markedExternal(std::optional<QString> provider) const;
};

struct StoredSession {
    QString accessToken;
    QString refreshToken;
    AuthUser user;
    std::optional<QDateTime> expiresAt;
};

struct DeviceToken {
    QString scopeToken;
    QString userId;
    QString deviceId;
    std::optional<QDateTime> expiresAt;

    bool isExpired(const QDateTime& nowUtc = QDateTime::currentDateTimeUtc()) const;
};

struct StoredCredential {
    QString email;
    QString password;

    QString toJsonText() const;
    // Throws AuthFormatException unless the text is an object with string email and password.
    static StoredCredential fromJsonText(const QString& text);

    bool operator==(const StoredCredential&) const = default;
};

// ISO 8601 helpers shared by the stores.
std::optional<QDateTime> parseIsoUtc(const QString& text);
QString toIsoUtc(const QDateTime& time);
