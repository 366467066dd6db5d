/*
 * Sends the sign-in, registration, external-login and scope-token requests and turns HTTP outcomes
 * into typed results or exceptions. A typical call builds a JSON body, awaits an ApiClient, maps
 * the status codes that have a meaning for that call and rethrows the rest. The last status and
 * headers are read back from the client after the await, so they must be used before that client
 * makes another request. A one-time-code login spans two calls: signIn throws
 * TwoFactorRequiredException with the user, and OtpChallenge later verifies the code and passes
 * the tokens to AuthNotifier.
 */
#include "ostrel_app/features/auth/auth_api.h"

#include "ostrel_app/core/app_environment.h"
#include "ostrel_app/core/set_cookie.h"
#include "ostrel_app/features/auth/auth_notifier.h"
#include "ostrel_app/features/auth/auth_storage.h"
#include "ostrel_core/telemetry/context.h"

#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

using ostrel::ApiClient;
using ostrel::ApiClientOptions;
using ostrel::ApiException;
using ostrel::Json;

Q_LOGGING_CATEGORY(lcExternalLogin, "ostrel.auth.external")

namespace {

// Returns a reference into reply, so the reply must outlive the result. Only an object under
// "result" is unwrapped: {"result":{"url":"x"}} gives the inner object, while {"result":"x"} comes
// back whole.
const Json& unwrapResult(const Json& reply) {
    if (reply.is_object()) {
        const auto it = reply.find("result");
        if (it != reply.end() && it->is_object()) {
            return *it;
        }
    }
    return reply;
}

QString messageOrText(const ApiException& e) {
    return e.message().value_or(e.toString());
}

std::string utf8(const QString& s) {
    return s.toStdString();
}

} // namespace

// The language and base URL are kept here as well as given to m_client, because refreshTokens
// builds another client from them.
AuthApi::AuthApi(std::optional<QString> languageCode, std::optional<QString> baseUrl)
    : m_languageCode(languageCode)
    , m_baseUrl(baseUrl)
    , m_client(std::make_unique<ApiClient>(
          ApiClientOptions{.baseUrl = baseUrl, .languageCode = languageCode})) {}

AuthApi::~AuthApi() = default;

// Both copies must change: the member feeds the clients that refreshTokens creates later, m_client
// serves the other calls. The member is assigned first because the argument is moved from
// afterwards.
void AuthApi::setLanguageCode(std::optional<QString> languageCode) {
    m_languageCode = languageCode;
    m_client->setLanguageCode(std::move(languageCode));
}

// The message is lowercased before the search, so a phrase added here must be in lower case to
// match.
bool AuthApi::looksLikeEmailTaken(const QString& message) {
    const QString lowered = message.toLower();
    return lowered.contains(QStringLiteral("ya existe")) ||
           lowered.contains(QStringLiteral("already exists")) ||
           lowered.contains(QStringLiteral("already registered")) ||
           lowered.contains(QStringLiteral("ya está registrado"));
}

// Returns only when the reply holds a finished login. A login that still needs a code leaves as
// TwoFactorRequiredException, and a refused one as InvalidCredentialsException.
QCoro::Task<LoginResponse> AuthApi::signIn(QString email, QString password) {
    Json body = Json::object();
    body["email"] = utf8(email);
    body["password"] = utf8(password);
    Json reply;
    try {
        reply = co_await m_client->post(QStringLiteral("/auth/login"), body);
    } catch (const ApiException& e) {
        // Other statuses keep their ApiException, so the caller can tell a server failure from a
        // wrong password.
        if (e.statusCode() == 401 || e.statusCode() == 403) {
            throw InvalidCredentialsException(messageOrText(e));
        }
        throw;
    }
    // Status 201 is the sign that a one-time code is needed; other successful statuses are parsed
    // as a login.
    if (m_client->lastStatusCode() == 201) {
        const Json& payload = unwrapResult(reply);
        // The user may sit under "user" or be the payload itself.
        const auto userIt = payload.is_object() ? payload.find("user") : payload.end();
        const Json& userJson =
            (payload.is_object() && userIt != payload.end() && userIt->is_object()) ? *userIt
                                                                                    : payload;
        // A payload that is not an object is read as an empty one, so the code step can still go
        // ahead with the e-mail filled in below.
        AuthUser user = AuthUser::fromJson(userJson.is_object() ? userJson : Json::object());
        // verifyOtp sends the e-mail along with the code, so an empty one is replaced by the
        // address the user typed.
        if (user.email.isEmpty()) {
            user = AuthUser{user.id, user.name, email, true, user.hasFinishedSurvey, std::nullopt};
        }
        throw TwoFactorRequiredException(user);
    }
    co_return LoginResponse::fromJson(reply, m_client->lastResponseHeaders());
}

QCoro::Task<LoginResponse> AuthApi::verifyOtp(QString code, QString email) {
    Json body = Json::object();
    body["code"] = utf8(code);
    body["email"] = utf8(email);
    Json reply;
    try {
        reply = co_await m_client->post(QStringLiteral("/auth/verify-otp"), body);
    } catch (const ApiException& e) {
        // Only 400 means a wrong code. A 429 stays an ApiException, which OtpChallenge::verify
        // turns into its "too many attempts" text.
        if (e.statusCode() == 400) {
            throw InvalidOtpException(e.message().value_or(QString()));
        }
        throw;
    }
    co_return LoginResponse::fromJson(reply, m_client->lastResponseHeaders());
}

QCoro::Task<LoginResponse> AuthApi::refreshTokens(QString refreshToken) {
    // This client lives in the coroutine's frame until the reply is parsed. The headers below must
    // come from it, as m_client took no part in the request.
    ApiClient client(ApiClientOptions{
        .baseUrl = m_baseUrl,
        .cookieOverride = QStringLiteral("refresh_token=") + refreshToken,
        .languageCode = m_languageCode,
    });
    Json reply;
    try {
        reply = co_await client.post(QStringLiteral("/auth/refresh"), Json::object());
    } catch (const ApiException& e) {
        // A refused refresh token is reported with the same exception as a wrong password in
        // signIn.
        if (e.statusCode() == 401 || e.statusCode() == 403) {
            throw InvalidCredentialsException(messageOrText(e));
        }
        throw;
    }
    co_return LoginResponse::fromJson(reply, client.lastResponseHeaders());
}

QCoro::Task<AuthUser> AuthApi::registerAccount(QDate birthdate, QString email, QString name,
                                               QString password, QString repeatPassword,
                                               QString surname) {
    Json body = Json::object();
    body["email"] = utf8(email);
    body["name"] = utf8(name);
    body["surname"] = utf8(surname);
    // The date is sent as an instant: local midnight converted to UTC. In a UTC+2 zone, 2000-05-10
    // goes out as 2000-05-09T22:00:00.000Z.
    body["birthdate"] = utf8(QDateTime(birthdate, QTime(0, 0)).toUTC().toString(Qt::ISODateWithMs));
    body["password"] = utf8(password);
    body["repeatPassword"] = utf8(repeatPassword);
    Json reply;
    try {
        reply = co_await m_client->post(QStringLiteral("/auth/register"), body);
    } catch (const ApiException& e) {
        // The text check covers replies that report a taken address under a status other than 409.
        // A missing message becomes an empty string, which matches none of the phrases.
        if (e.statusCode() == 409 || looksLikeEmailTaken(e.message().value_or(QString()))) {
            throw EmailAlreadyRegisteredException(e.message().value_or(QString()));
        }
        throw;
    }
    // Accepts the user under "user", with or without a "result" wrapper, or as the payload itself.
    // A reply that is not an object is parsed as an empty one instead of raising an error here.
    const Json& payload = unwrapResult(reply);
    if (payload.is_object()) {
        const auto it = payload.find("user");
        if (it != payload.end() && it->is_object()) {
            co_return AuthUser::fromJson(*it);
        }
        co_return AuthUser::fromJson(payload);
    }
    co_return AuthUser::fromJson(Json::object());
}

// An empty string means that the reply had no message text, not that the request failed; failures
// leave as exceptions from the client.
QCoro::Task<QString> AuthApi::sendResetEmail(QString email) {
    Json body = Json::object();
    body["email"] = utf8(email);
    const Json reply = co_await m_client->post(QStringLiteral("/auth/send-reset-email"), body);
    if (reply.is_object()) {
        const auto it = reply.find("message");
        if (it != reply.end() && it->is_string()) {
            co_return QString::fromStdString(it->get<std::string>());
        }
    }
    co_return QString();
}

// The same text goes into the login-url query and is matched by externalLoginTypeByWireName, so
// changing it affects both.
QString externalLoginWireName(ExternalLoginType type) {
    switch (type) {
    case ExternalLoginType::google:
        return QStringLiteral("google");
    case ExternalLoginType::microsoft:
        return QStringLiteral("microsoft");
    case ExternalLoginType::apple:
        return QStringLiteral("apple");
    }
    return {};
}

QString externalLoginLabel(ExternalLoginType type) {
    switch (type) {
    case ExternalLoginType::google:
        return QStringLiteral("Google");
    case ExternalLoginType::microsoft:
        return QStringLiteral("Microsoft");
    case ExternalLoginType::apple:
        return QStringLiteral("Apple");
    }
    return {};
}

// The match is exact and case-sensitive: "google" is found, "Google" is not. A new enumerator has
// to be added to this list too, or its name will not be recognised.
std::optional<ExternalLoginType> externalLoginTypeByWireName(const QString& text) {
    for (auto type :
         {ExternalLoginType::google, ExternalLoginType::microsoft, ExternalLoginType::apple}) {
        if (externalLoginWireName(type) == text) {
            return type;
        }
    }
    return std::nullopt;
}

// Without an explicit base URL this client uses the external-login address from AppEnvironment,
// whereas AuthApi passes the missing value on to ApiClient.
ExternalLoginApi::ExternalLoginApi(std::optional<QString> baseUrl)
    : m_client(std::make_unique<ApiClient>(
          ApiClientOptions{.baseUrl = baseUrl.value_or(AppEnvironment::externalLoginBaseUrl())})) {}

ExternalLoginApi::~ExternalLoginApi() = default;

QCoro::Task<ExternalLoginStart> ExternalLoginApi::requestLoginUrl(ExternalLoginType type) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("clientType"), QStringLiteral("client"));
    query.addQueryItem(QStringLiteral("externalLoginType"), externalLoginWireName(type));
    const Json reply = co_await m_client->get(QStringLiteral("/auth/external-login-url?") +
                                              query.toString(QUrl::FullyEncoded));
    const Json& payload = unwrapResult(reply);
    // A missing key, a value that is not a string and a payload that is not an object all read as
    // empty, so one emptiness test below covers them.
    auto text = [&payload](const char* key) -> QString {
        if (!payload.is_object()) {
            return {};
        }
        const auto it = payload.find(key);
        return (it != payload.end() && it->is_string())
                   ? QString::fromStdString(it->get<std::string>())
                   : QString();
    };
    QString url = text("url");
    if (url.isEmpty()) {
        url = text("loginUrl");
    }
    const QString state = text("state");
    // The URL alone is not enough: state is what fetchSession later uses to ask for the session.
    if (url.isEmpty() || state.isEmpty()) {
        throw ExternalLoginUnavailableException(type, externalLoginWireName(type));
    }
    ExternalLoginStart start{url, state};
    co_return start;
}

// The state is percent-encoded to stay a single path segment; "a/b" becomes "a%2Fb".
QCoro::Task<LoginResponse> ExternalLoginApi::fetchSession(QString state) {
    const QString path =
        QStringLiteral("/auth/user-logged/") + QString::fromLatin1(QUrl::toPercentEncoding(state));
    Json reply;
    try {
        reply = co_await m_client->get(path);
    } catch (const ApiException& e) {
        const int status = e.statusCode();
        // A 5xx counts as "not yet" only with this phrase, compared in lower case. A 500 saying
        // "Verify client not found" keeps the wait going, while a 500 with other text is rethrown
        // as a real failure.
        const bool notYet = status == 400 || status == 404 || status == 429 ||
                            (status >= 500 && e.message().value_or(QString()).toLower().contains(
                                                  "verify client not found"));
        if (notYet) {
            // The route is logged with a placeholder, which keeps the state out of the log.
            qCInfo(lcExternalLogin).noquote()
                << QStringLiteral(
                       "[ExternalLogin] not confirmed yet: GET /auth/user-logged/:id → %1")
                       .arg(status);
            throw ExternalLoginPendingException();
        }
        throw;
    }
    // A successful status whose body cannot be read as a login also counts as pending, so the
    // caller can ask again.
    try {
        co_return LoginResponse::fromJson(reply, m_client->lastResponseHeaders());
    } catch (const AuthFormatException&) {
        qCInfo(lcExternalLogin).noquote()
            << QStringLiteral("[ExternalLogin] 2xx without tokens: GET /auth/user-logged/:id → %1")
                   .arg(m_client->lastStatusCode());
        throw ExternalLoginPendingException();
    }
}

std::optional<QDateTime> jwtExpiry(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3) {
        return std::nullopt;
    }
    // Without the abort option Qt skips invalid characters and returns whatever is left; with it,
    // a malformed part gives no expiry.
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    // With exceptions turned off, a parse failure gives a discarded value, which is_object below
    // rejects.
    const Json json = Json::parse(decoded.decoded.toStdString(), nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto it = json.find("exp");
    if (it == json.end() || !it->is_number()) {
        return std::nullopt;
    }
    // Reading a double accepts whole and fractional numbers; the cast drops the fraction, so
    // 1700000000.9 becomes 1700000000.
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(it->get<double>()), Qt::UTC);
}

ScopedTokenApi::ScopedTokenApi(std::shared_ptr<ApiClient> client)
    : m_client(std::move(client)) {}

ScopedTokenApi::~ScopedTokenApi() = default;

std::unique_ptr<ScopedTokenApi> ScopedTokenApi::forRefresh(const QString& scopeToken,
                                                           std::optional<QString> baseUrl) {
    return std::make_unique<ScopedTokenApi>(std::make_shared<ApiClient>(ApiClientOptions{
        .baseUrl = baseUrl, .cookieOverride = QStringLiteral("scope_token=") + scopeToken}));
}

QCoro::Task<IssuedScopeToken> ScopedTokenApi::create() {
    co_return co_await issue(QStringLiteral("/auth/scoped-token/create/ANALYSIS"),
                             QStringLiteral("create"));
}

QCoro::Task<IssuedScopeToken> ScopedTokenApi::refresh() {
    co_return co_await issue(QStringLiteral("/auth/scoped-token/refresh"),
                             QStringLiteral("refresh"));
}

// Shared by create and refresh; operation only names the call in the error text. The cookie is
// preferred, and the body is consulted when there is none.
QCoro::Task<IssuedScopeToken> ScopedTokenApi::issue(QString path, QString operation) {
    const Json reply = co_await m_client->post(path, Json::object());
    const QString cookies = ostrel::setCookieHeader(m_client->lastResponseHeaders());
    std::optional<QString> token = ostrel::cookieValue(cookies, QStringLiteral("scope_token"));
    if (!token && reply.is_object()) {
        // Here "result" is the token string itself, so unwrapResult, which looks for an object,
        // would not help.
        const auto it = reply.find("result");
        if (it != reply.end() && it->is_string()) {
            token = QString::fromStdString(it->get<std::string>());
        }
    }
    if (!token || token->isEmpty()) {
        throw AuthFormatException(
            QStringLiteral("POST /auth/scoped-token/%1 answered without scope_token")
                .arg(operation)
                .toStdString());
    }
    // The cookie's expiry wins over the token's exp claim. If neither is present, the token is
    // still returned, with no expiry.
    std::optional<QDateTime> expiry = ostrel::cookieExpiry(cookies, QStringLiteral("scope_token"));
    if (!expiry) {
        expiry = jwtExpiry(*token);
    }
    IssuedScopeToken issued{*token, expiry};
    co_return issued;
}

DeviceTokenProvisioner::DeviceTokenProvisioner(std::shared_ptr<DeviceTokenStore> store,
                                               std::shared_ptr<ScopedTokenApi> api, QString userId,
                                               QString deviceId)
    : m_store(std::move(store))
    , m_api(std::move(api))
    , m_userId(std::move(userId))
    , m_deviceId(std::move(deviceId)) {}

// Clears the stored token when there are no schedules; otherwise keeps a matching one or replaces
// it. This object must outlive the coroutine, which uses its members after each await.
QCoro::Task<> DeviceTokenProvisioner::sync(bool hasSchedules) {
    if (!hasSchedules) {
        co_await m_store->clear();
        co_return;
    }
    const auto stored = co_await m_store->read();
    // User and device are both compared, so a token stored for another account or device is
    // replaced even if it has not expired.
    if (stored && stored->userId == m_userId && stored->deviceId == m_deviceId &&
        !stored->isExpired()) {
        co_return;
    }
    // The new token is obtained before anything is written, so a failed request leaves the stored
    // one as it was.
    const IssuedScopeToken issued = co_await m_api->create();
    DeviceToken token{issued.token, m_userId, m_deviceId, issued.expiresAt};
    co_await m_store->save(std::move(token));
}

// The API and notifier are held by reference and must outlive this object. The password is kept
// because resend repeats the whole sign-in.
OtpChallenge::OtpChallenge(AuthApi& api, AuthNotifier& notifier, QString password, AuthUser user)
    : m_api(api)
    , m_notifier(notifier)
    , m_password(std::move(password))
    , m_user(std::move(user)) {}

QCoro::Task<std::optional<QString>> OtpChallenge::verify(QString code) {
    try {
        const LoginResponse response = co_await m_api.verifyOtp(code, m_user.email);
        // The reply may carry tokens without a user. Only when id, name and e-mail are all empty
        // is the user from the first step used instead.
        const bool noUser = response.user.id.isEmpty() && response.user.name.isEmpty() &&
                            response.user.email.isEmpty();
        AuthUser user = response.user;
        if (noUser) {
            user = m_user;
        }
        // Awaited before success is reported, so a none result means the notifier has finished; an
        // ApiException thrown here also ends as a text below.
        co_await m_notifier.completeTwoFactorLogin(response.tokens, std::move(user));
        co_return std::nullopt;
    } catch (const InvalidOtpException&) {
        co_return QCoreApplication::translate("Otp", "Incorrect or expired code");
    } catch (const ApiException& e) {
        if (e.statusCode() == 429) {
            co_return QCoreApplication::translate("Otp",
                                                  "Too many attempts. Try again in a few minutes.");
        }
        co_return QCoreApplication::translate("Otp", "Couldn't verify the code. Try again later.");
    } catch (const std::exception& e) {
        // Only the error's type is logged, not its message.
        qCWarning(lcAuth).noquote()
            << "[Otp] verify-otp unexpected error:" << ostrel::errorTypeName(e);
        co_return QCoreApplication::translate("Otp", "Couldn't verify the code. Try again later.");
    }
}

QCoro::Task<> OtpChallenge::resend() {
    try {
        co_await m_api.signIn(m_user.email, m_password);
    } catch (const TwoFactorRequiredException&) {
        // A new code is on its way.
    }
}
