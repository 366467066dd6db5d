/*
 * Turns sign-in replies and stored records into users, tokens and credentials, and writes users
 * and credentials back as JSON text. LoginResponse::fromJson ties the parts together: it looks for
 * the tokens in the body first, then in the headers, then in the cookies, and reads the user last.
 * The small helpers decide how strict a field is: a missing user field gets a default and one of
 * the wrong type throws, while a token of the wrong type counts as missing so that the next source
 * is tried. Relative lifetimes are added to the time the caller passes in.
 */
#include "ostrel_app/features/auth/auth_models.h"

#include <QRegularExpression>
#include <QStringList>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// A key whose value is null counts as absent.
const Json* present(const Json& map, const char* key) {
    // Arrays, strings and numbers have no keys, so a caller may pass them without checking the
    // type first.
    if (!map.is_object()) {
        return nullptr;
    }
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) {
        return nullptr;
    }
    // The pointer leads into map and is valid only as long as map lives unchanged.
    return &*it;
}

// The order of keys is their priority, and null is skipped: with name, username, the object
// {"name": null, "username": "ana"} gives "ana".
const Json* firstPresent(const Json& map, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (const Json* v = present(map, key)) {
            return v;
        }
    }
    return nullptr;
}

// A missing or null field gives an empty string, but a value of another type throws: {"email": 5}
// is an error, {} is not. field is only used in the error text.
QString requireString(const Json* value, const char* field) {
    if (!value) {
        return {};
    }
    if (!value->is_string()) {
        throw AuthFormatException(std::string("user field ") + field + " is not a string");
    }
    return qs(value->get<std::string>());
}

// Absent means false. Only a JSON boolean is accepted, so 1 or "true" throws.
bool requireBool(const Json* value, const char* field) {
    if (!value) {
        return false;
    }
    if (!value->is_boolean()) {
        throw AuthFormatException(std::string("user field ") + field + " is not a boolean");
    }
    return value->get<bool>();
}

// A number keeps its digits, so an id of 42 becomes "42". Strings take their own branch because
// dump() would put quotes around them.
QString textForm(const Json& value) {
    if (value.is_string()) {
        return qs(value.get<std::string>());
    }
    return qs(value.dump());
}

// Unlike requireString, a value of another type counts as absent here, so the caller can go on to
// the next key or source.
std::optional<QString> stringAt(const Json& map, const char* key) {
    if (const Json* v = present(map, key); v && v->is_string()) {
        return qs(v->get<std::string>());
    }
    return std::nullopt;
}

// The lookup is exact, which is why the header names have to arrive in lower case.
std::optional<QString> header(const QMap<QString, QString>& headers, const char* name) {
    const auto it = headers.constFind(QString::fromLatin1(name));
    if (it == headers.constEnd()) {
        return std::nullopt;
    }
    return it.value();
}

std::optional<QString> cookieIn(const QString& cookies, const QString& name) {
    // The name must stand at the start or after a semicolon or comma, so looking for access_token
    // does not match my_access_token. The value runs up to the next semicolon: "a=1;
    // access_token=abc; Path=/" gives "abc".
    const QRegularExpression re(QStringLiteral("(?:^|;\\s*|,\\s*)") +
                                QRegularExpression::escape(name) + QStringLiteral("=([^;]+)"));
    const auto match = re.match(cookies);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).trimmed();
}

std::optional<QDateTime> cookieExpiryIn(const QString& cookies, const QString& name,
                                        const QDateTime& nowUtc) {
    // The search for Max-Age begins at the cookie's own name, so the lifetime of a cookie that
    // stands before it is not taken.
    const int at = cookies.indexOf(name + QLatin1Char('='));
    if (at < 0) {
        return std::nullopt;
    }
    static const QRegularExpression maxAge(QStringLiteral("Max-Age=(\\d+)"));
    const auto match = maxAge.match(cookies.mid(at));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 seconds = match.captured(1).toLongLong(&ok);
    // A number of digits too large for 64 bits fails the conversion and counts as no expiry.
    if (!ok) {
        return std::nullopt;
    }
    return nowUtc.addSecs(seconds);
}

} // namespace

std::optional<QDateTime> parseIsoUtc(const QString& text) {
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        parsed = QDateTime::fromString(text, Qt::ISODate);
    }
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    // An offset in the text is converted, so 10:00:00+02:00 becomes 08:00:00 UTC. A text without
    // an offset is read as local time.
    return parsed.toUTC();
}

// The milliseconds are written too, so parseIsoUtc reads back the same instant.
QString toIsoUtc(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The provider keys are tried in order and the first non-blank text decides: " Google " gives
// "google". A name from localNames ends the search with none, even if a flag such as isExternal is
// true.
std::optional<QString> parseExternalProvider(const Json& map) {
    static const char* const providerKeys[] = {
        "externalProvider", "external_provider", "externalLoginType", "external_login_type",
        "authProvider",     "auth_provider",     "provider",          "loginType",
        "login_type"};
    static const QStringList localNames = {"local", "credentials", "credential", "password",
                                           "email", "none",        "null"};
    for (const char* key : providerKeys) {
        const auto value = stringAt(map, key);
        if (!value || value->trimmed().isEmpty()) {
            continue;
        }
        const QString lowered = value->trimmed().toLower();
        if (localNames.contains(lowered)) {
            return std::nullopt;
        }
        return lowered;
    }
    static const char* const flagKeys[] = {"isExternal",        "is_external",   "isExternalLogin",
                                           "is_external_login", "externalLogin", "external_login"};
    // Reached only when no provider key held a usable text. A flag that is false or not a boolean
    // is passed over, and the next one is tried.
    for (const char* key : flagKeys) {
        if (const Json* v = present(map, key); v && v->is_boolean() && v->get<bool>()) {
            return QStringLiteral("external");
        }
    }
    return std::nullopt;
}

// An empty object does not throw; it gives a user whose texts are empty and whose flags are false.
// LoginResponse::fromJson relies on this when a reply has no user.
AuthUser AuthUser::fromJson(const Json& map) {
    AuthUser user;
    if (const Json* id = present(map, "id")) {
        user.id = textForm(*id);
    }
    user.name = requireString(firstPresent(map, {"name", "username", "fullName"}), "name");
    user.email = requireString(present(map, "email"), "email");
    user.enabled2FA = requireBool(firstPresent(map, {"enabled2FA", "enabled_2fa"}), "enabled2FA");
    user.hasFinishedSurvey = requireBool(
        firstPresent(map, {"hasFinishedSurvey", "has_finished_survey"}), "hasFinishedSurvey");
    user.externalProvider = parseExternalProvider(map);
    return user;
}

Json AuthUser::toJson() const {
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    json["email"] = email.toStdString();
    json["enabled2FA"] = enabled2FA;
    json["hasFinishedSurvey"] = hasFinishedSurvey;
    // The key is left out when there is no provider, and fromJson reads the missing key back as
    // none.
    if (externalProvider) {
        json["externalProvider"] = externalProvider->toStdString();
    }
    return json;
}

QString AuthUser::toJsonText() const {
    return qs(toJson().dump());
}

AuthUser AuthUser::withExternalProvider(std::optional<QString> provider) const {
    AuthUser copy = *this;
    copy.externalProvider = std::move(provider);
    return copy;
}

// A provider this user already names wins. Otherwise the previous one is carried over, so a reply
// that leaves it out does not turn an external account into a local one.
AuthUser AuthUser::inheritExternalProvider(const AuthUser& previous) const {
    if (externalProvider) {
        return *this;
    }
    return withExternalProvider(previous.externalProvider);
}

bool AuthTokens::isExpired(const QDateTime& nowUtc) const {
    // Tokens without an expiry never count as expired. With an expiry of 12:00:00, 11:59:30 is
    // still valid and 11:59:31 is expired.
    return expiresAt && nowUtc > expiresAt->addSecs(-30);
}

// A lifetime in seconds wins over an absolute time. Each is used only in its expected type, so an
// expiresIn of "3600" as text is passed over and expiresAt is tried.
std::optional<QDateTime> parseTokenExpiry(const Json& map, const QDateTime& nowUtc) {
    if (const Json* in = firstPresent(map, {"expiresIn", "expires_in"}); in && in->is_number()) {
        // The fraction is cut off, so 3599.9 adds 3599 seconds.
        return nowUtc.addSecs(static_cast<qint64>(in->get<double>()));
    }
    if (const Json* at = firstPresent(map, {"expiresAt", "expires_at"}); at && at->is_string()) {
        return parseIsoUtc(qs(at->get<std::string>()));
    }
    return std::nullopt;
}

std::optional<AuthTokens> AuthTokens::fromTokensMap(const Json& map, const QDateTime& nowUtc) {
    auto access = stringAt(map, "accessToken");
    if (!access) {
        access = stringAt(map, "access_token");
    }
    std::optional<QString> refresh;
    // The assignment inside the condition leaves refresh empty when none of the spellings is
    // found, and the check below depends on that.
    for (const char* key : {"refreshToken", "refresh_token", "refres_token"}) {
        if ((refresh = stringAt(map, key))) {
            break;
        }
    }
    if (!access || !refresh) {
        return std::nullopt;
    }
    return AuthTokens{*access, *refresh, parseTokenExpiry(map, nowUtc)};
}

LoginResponse LoginResponse::fromJson(const Json& replyBody, const QMap<QString, QString>& headers,
                                      const QDateTime& nowUtc) {
    // body is a pointer so that it can move to the inner object without a copy: {"result": {...}}
    // is unwrapped one level, and everything below reads from there.
    const Json* body = &replyBody;
    if (const Json* result = present(replyBody, "result"); result && result->is_object()) {
        body = result;
    }

    const Json* tokensMap = nullptr;
    // A nested token object is preferred. The body itself serves as the token map only when
    // neither nested object exists and it has an access token key.
    if (const Json* t = present(*body, "backendTokens"); t && t->is_object()) {
        tokensMap = t;
    } else if (const Json* t2 = present(*body, "backend_tokens"); t2 && t2->is_object()) {
        tokensMap = t2;
    } else if (body->is_object() &&
               (body->contains("accessToken") || body->contains("access_token"))) {
        tokensMap = body;
    }

    std::optional<QString> access;
    std::optional<QString> refresh;
    std::optional<QDateTime> expiry;
    if (tokensMap) {
        access = stringAt(*tokensMap, "accessToken");
        if (!access) {
            access = stringAt(*tokensMap, "access_token");
        }
        for (const char* key : {"refreshToken", "refresh_token", "refres_token"}) {
            if ((refresh = stringAt(*tokensMap, key))) {
                break;
            }
        }
        expiry = parseTokenExpiry(*tokensMap, nowUtc);
    }

    // Entered when either token is missing. Each step fills only what is still empty, so a token
    // found in the body is never replaced by one from a header or cookie.
    if (!access || !refresh) {
        if (!access) {
            access = header(headers, "x-access-token");
        }
        if (!access) {
            access = header(headers, "access-token");
        }
        if (!access) {
            if (const auto auth = header(headers, "authorization");
                auth && auth->startsWith(QStringLiteral("Bearer "))) {
                // "Bearer " is seven characters long, so mid(7) leaves the bare token.
                access = auth->mid(7);
            }
        }
        if (!refresh) {
            refresh = header(headers, "x-refresh-token");
        }
        if (!refresh) {
            refresh = header(headers, "refresh-token");
        }
        QStringList cookieValues;
        for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
            if (it.key().compare(QStringLiteral("set-cookie"), Qt::CaseInsensitive) == 0) {
                cookieValues << it.value();
            }
        }
        // Joined with a comma, which cookieIn accepts in front of a name, so one search covers all
        // the values.
        const QString cookies = cookieValues.join(QStringLiteral(", "));
        if (!access) {
            access = cookieIn(cookies, QStringLiteral("access_token"));
        }
        if (!access) {
            access = cookieIn(cookies, QStringLiteral("accessToken"));
        }
        if (!refresh) {
            refresh = cookieIn(cookies, QStringLiteral("refresh_token"));
        }
        if (!refresh) {
            refresh = cookieIn(cookies, QStringLiteral("refreshToken"));
        }
        // An expiry given in the body is kept; the cookie's Max-Age is only a fallback.
        if (access && !expiry) {
            expiry = cookieExpiryIn(cookies, QStringLiteral("access_token"), nowUtc);
            if (!expiry) {
                expiry = cookieExpiryIn(cookies, QStringLiteral("accessToken"), nowUtc);
            }
        }
    }

    // Both tokens are required: without a refresh token the session could not be renewed. The
    // message lists the header names but not their values, since those can hold tokens.
    if (!access || !refresh) {
        const QStringList names = headers.keys();
        const QString message =
            QStringLiteral("El backend devolvió 201 OK, pero no hemos podido encontrar los tokens "
                           "en las cookies de macOS.\nAsegúrate de no tener un proxy local "
                           "bloqueando cookies.\nCabeceras recibidas: ") +
            names.join(QStringLiteral(", "));
        throw AuthFormatException(message.toStdString());
    }

    // The user is either a nested object or the body itself, recognised by its id key. With
    // neither, the reply still succeeds with an empty user, which AuthNotifier::refreshAndStore
    // detects.
    const Json* userMap = nullptr;
    if (const Json* u = present(*body, "user"); u && u->is_object()) {
        userMap = u;
    } else if (body->is_object() && body->contains("id")) {
        userMap = body;
    }
    const AuthUser user =
        userMap ? AuthUser::fromJson(*userMap) : AuthUser::fromJson(Json::object());
    return LoginResponse{AuthTokens{*access, *refresh, expiry}, user};
}

LoginResponse LoginResponse::markedExternal(std::optional<QString> provider) const {
    return LoginResponse{tokens, user.withExternalProvider(std::move(provider))};
}

bool DeviceToken::isExpired(const QDateTime& nowUtc) const {
    // There is no 30-second margin here, unlike AuthTokens::isExpired. A token without an expiry
    // never expires.
    return expiresAt && nowUtc > *expiresAt;
}

QString StoredCredential::toJsonText() const {
    Json json = Json::object();
    json["email"] = email.toStdString();
    json["password"] = password.toStdString();
    return qs(json.dump());
}

StoredCredential StoredCredential::fromJsonText(const QString& text) {
    // With exceptions switched off, malformed text gives a discarded value that is not an object,
    // so it ends in the same AuthFormatException as a wrong shape. The contains checks must come
    // before the lookups, because operator[] on a const object needs the key to exist.
    const Json json = Json::parse(text.toStdString(), nullptr, false);
    if (!json.is_object() || !json.contains("email") || !json.contains("password") ||
        !json["email"].is_string() || !json["password"].is_string()) {
        throw AuthFormatException("stored credential is not readable");
    }
    return StoredCredential{qs(json["email"].get<std::string>()),
                            qs(json["password"].get<std::string>())};
}
