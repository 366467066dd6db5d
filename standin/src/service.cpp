/*
 * Routes each request to a handler and holds what the handlers share: token checks, user lookup,
 * session replies, saving and the mail outbox. The constructor fills the route table, open() loads
 * the stored data and keys, and handle() then matches the path, authenticates and calls the
 * handler. Handlers report failure by throwing ApiError, which handle() turns into a JSON reply.
 * Users are looked up in the store's live JSON state, so a change made through such a pointer
 * reaches the disk only with persist().
 */
#include "standin/src/service.h"

#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>

Q_LOGGING_CATEGORY(lcStandin, "ostrel.standin")

namespace ostrel::standin {

namespace {

// Statuses without a case still get a phrase: 503 reads as "Internal Server Error", 422 as
// "Error".
const char* reasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    default:
        return status >= 500 ? "Internal Server Error" : "Error";
    }
}

} // namespace

// ---- request and reply -------------------------------------------------------------------

QByteArray Request::header(const QByteArray& name) const {
    // The first header of that name wins. A missing header and an empty one both come back empty,
    // so callers cannot tell them apart.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

QString Request::cookie(const QString& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare("cookie", Qt::CaseInsensitive) != 0) {
            continue;
        }
        for (const QByteArray& pair : value.split(';')) {
            const qsizetype eq = pair.indexOf('=');
            // Only the first '=' separates name from value, so "t=abc=" yields "abc=" and padding
            // survives. A pair without a name (eq of 0) or without '=' is skipped.
            if (eq > 0 && pair.left(eq).trimmed() == name.toLatin1()) {
                return QString::fromLatin1(pair.mid(eq + 1).trimmed());
            }
        }
    }
    return {};
}

QString Request::origin() const {
    // The host is pasted into links, so only a plain name or address with an optional port is
    // accepted: "localhost:8080" passes, while "a/b" or a missing header gives fallbackHost.
    static const QRegularExpression safeHost(
        QStringLiteral(R"(^[A-Za-z0-9.\-]+(:\d{1,5})?$|^\[[0-9A-Fa-f:.]+\](:\d{1,5})?$)"));
    const QString host = QString::fromLatin1(header("host"));
    return QStringLiteral("http://") + (safeHost.match(host).hasMatch() ? host : fallbackHost);
}

// The first English or Spanish tag in list order wins and q weights are ignored: "fr, en-GB;q=0.5,
// es" gives English. With neither present, the answer is Spanish.
Lang Request::lang() const {
    for (const QByteArray& part : header("accept-language").split(',')) {
        const QByteArray tag = part.split(';').first().trimmed().toLower();
        if (tag.startsWith("en")) {
            return Lang::En;
        }
        if (tag.startsWith("es")) {
            return Lang::Es;
        }
    }
    return Lang::Es;
}

QStringList Request::queryValues(const QString& key) const {
    QStringList out;
    for (const auto& [name, value] : query.queryItems(QUrl::FullyEncoded)) {
        if (QUrl::fromPercentEncoding(name.toLatin1()) == key) {
            QByteArray raw = value.toLatin1();
            // This must happen before percent-decoding, while a real plus sign is still "%2B":
            // "a%2Bb+c" becomes "a+b c". The other order would turn both into spaces.
            raw.replace('+', ' ');
            out.append(QUrl::fromPercentEncoding(raw));
        }
    }
    return out;
}

Reply Reply::json(const Json& value, int status) {
    Reply reply;
    reply.status = status;
    reply.body = dumpJson(value);
    return reply;
}

Reply Reply::html(const QString& page, int status) {
    Reply reply;
    reply.status = status;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = page.toUtf8();
    return reply;
}

// Appends rather than replaces, so one reply can set several cookies. Max-Age counts seconds from
// receipt, and 0 makes the browser drop the cookie at once.
void Reply::setCookie(const QString& name, const QString& value, qint64 maxAgeSec) {
    headers.append(
        {"Set-Cookie", QStringLiteral("%1=%2; Max-Age=%3; Path=/; HttpOnly; SameSite=Lax")
                           .arg(name, value)
                           .arg(maxAgeSec)
                           .toLatin1()});
}

Json Context::body() const {
    // A blank body counts as {}, so calls without any fields need no special case. Text that does
    // not parse and valid JSON of another kind, such as an array, each raise a 400 with its own
    // message.
    const QByteArray raw = req.body.trimmed();
    if (raw.isEmpty()) {
        return Json::object();
    }
    Json value = parseJson(raw);
    if (value.is_discarded()) {
        throw ApiError{400, text(lang, "http.malformed_json")};
    }
    if (!value.is_object()) {
        throw ApiError{400, text(lang, "http.body_not_object")};
    }
    return value;
}

// ---- service core ------------------------------------------------------------------------

Service::Service(Options options)
    : m_options(std::move(options))
    , m_clock([] { return QDateTime::currentDateTimeUtc(); }) {
    // handle() takes the first route that fits, so registration order decides wherever a literal
    // segment and a placeholder could both match the same path.
    registerAuthRoutes();
    registerAccountRoutes();
    registerAnalysisRoutes();
    registerScheduleRoutes();
    registerSurveyRoutes();
    registerRewardRoutes();
    registerLogRoutes();
    registerPageRoutes();
}

bool Service::open(QString* error) {
    // The tokens are opened only if the store opened, so *error describes the first failure. The
    // time passed in dates the demo data when the store has to be seeded.
    return m_store.open(m_options.dataDir, m_options.reset, now(), error) &&
           m_tokens.open(m_options.dataDir, error);
}

// Placeholder names serve only the reader and the log: "/items/{id}" is stored as "items", "{}".
// Handlers get the captured values in ctx.params by position, so reordering placeholders in a
// pattern changes what they read.
void Service::add(const char* method, const QString& pattern, Access access, Handler handler) {
    QStringList segments = pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (QString& segment : segments) {
        if (segment.startsWith(QLatin1Char('{'))) {
            segment = QStringLiteral("{}");
        }
    }
    m_routes.push_back(Route{method, segments, access, handler, pattern});
}

void Service::addBoth(const char* method, const QString& pattern, Handler handler) {
    add(method, QStringLiteral("/api/v1") + pattern, Access::User, handler);
    add(method, QStringLiteral("/api/v1/scoped-analysis") + pattern, Access::Scope, handler);
}

Reply Service::handle(const Request& request) {
    // Splitting comes before decoding, so an encoded slash stays inside its segment: "a%2Fb" is
    // one segment, "a/b". Empty parts are dropped, which makes a trailing or doubled slash
    // irrelevant.
    const QStringList raw = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList segments;
    for (const QString& part : raw) {
        segments.append(QUrl::fromPercentEncoding(part.toLatin1()));
    }
    const Route* match = nullptr;
    const Route* samePath = nullptr;
    QStringList params;
    for (const Route& route : m_routes) {
        if (route.segments.size() != segments.size()) {
            continue;
        }
        QStringList captured;
        bool ok = true;
        for (qsizetype i = 0; ok && i < segments.size(); ++i) {
            if (route.segments[i] == QLatin1String("{}")) {
                ok = !segments[i].isEmpty();
                captured.append(segments[i]);
            } else {
                ok = route.segments[i] == segments[i];
            }
        }
        if (!ok) {
            continue;
        }
        // Remembers that the path exists even if the method differs. The search goes on, as
        // another route may have the same path with the right method; if none does, the answer is
        // 405 instead of 404.
        samePath = &route;
        if (route.method == request.method) {
            match = &route;
            params = captured;
            break;
        }
    }

    Context ctx{request, params, request.lang(), {}, Json()};
    Reply reply;
    try {
        if (!match) {
            throw samePath ? ApiError{405, text(ctx.lang, "http.method_not_allowed")}
                           : ApiError{404, text(ctx.lang, "http.not_found")};
        }
        // Runs after routing, so an unknown path is a 404 even without a token. Handlers can rely
        // on ctx.userId, except on Public and Local routes, where it stays empty.
        authenticate(ctx, match->access);
        reply = (this->*match->handler)(ctx);
    } catch (const ApiError& e) {
        Json body = {{"statusCode", e.status},
                     {"message", sstr(e.message)},
                     {"error", reasonPhrase(e.status)}};
        reply = Reply::json(body, e.status);
    } catch (const std::exception& e) {
        // The exception text goes to the log only; the client gets a fixed message.
        qCWarning(lcStandin) << "internal error:" << e.what();
        reply = Reply::json({{"statusCode", 500}, {"message", "Internal error"}}, 500);
    }
    // Route patterns only: raw paths may carry sign-in states and upload ids.
    const Route* named = match ? match : samePath;
    qCInfo(lcStandin).noquote() << request.method
                                << (named ? named->name : QStringLiteral("(no route)")) << "->"
                                << reply.status;
    return reply;
}

// Returns normally when the caller may proceed and throws otherwise. For routes that need a token
// it also fills ctx.userId and ctx.claims.
void Service::authenticate(Context& ctx, Access access) {
    if (access == Access::Public) {
        return;
    }
    if (access == Access::Local) {
        if (!ctx.req.remote.isLoopback()) {
            // The same 404 as for an unknown path, so callers from other machines do not learn
            // that the route exists.
            throw ApiError{404, text(ctx.lang, "http.not_found")};
        }
        return;
    }
    // Candidates are tried in order, the Bearer token first, and a bad one does not end the
    // search: an expired Bearer token with a valid access_token cookie still signs the user in.
    QStringList candidates;
    const QByteArray authorization = ctx.req.header("authorization");
    if (authorization.startsWith("Bearer ")) {
        candidates.append(QString::fromLatin1(authorization.mid(7).trimmed()));
    }
    if (access != Access::Scope) {
        candidates.append(ctx.req.cookie(QStringLiteral("access_token")));
    }
    if (access != Access::User) {
        candidates.append(ctx.req.cookie(QStringLiteral("scope_token")));
    }
    for (const QString& token : candidates) {
        if (token.isEmpty()) {
            continue;
        }
        const auto claims = m_tokens.verify(token, now());
        if (!claims) {
            continue;
        }
        const std::string type = claims->value("typ", "");
        // Each token type opens only its own kind of route, and UserOrScope accepts both. A
        // "refresh" token matches neither side, so it cannot be used to call the API directly.
        const bool allowed = (type == "access" && access != Access::Scope) ||
                             (type == "scope" && access != Access::User);
        const std::string subject = claims->value("sub", "");
        // The account must still exist, so a token stops working once its user is deleted, even
        // before it expires.
        if (allowed && userById(subject)) {
            ctx.userId = subject;
            ctx.claims = *claims;
            return;
        }
    }
    throw ApiError{401, text(ctx.lang, "auth.unauthorized")};
}

// ---- shared helpers ----------------------------------------------------------------------

Json* Service::userById(const std::string& id) {
    // The pointer leads into the live user array. Adding or removing users can move the elements,
    // so look the user up again after such a change.
    for (Json& user : m_store.state()["users"]) {
        if (user.value("id", "") == id) {
            return &user;
        }
    }
    return nullptr;
}

Json* Service::userByEmail(const QString& email) {
    // Letter case is ignored on both sides, but only the given address is trimmed; stored ones are
    // expected without surrounding spaces.
    const QString wanted = email.trimmed().toLower();
    for (Json& user : m_store.state()["users"]) {
        if (qstr(user["email"]).toLower() == wanted) {
            return &user;
        }
    }
    return nullptr;
}

Json& Service::currentUser(Context& ctx) {
    Json* user = userById(ctx.userId);
    if (!user) {
        throw ApiError{401, text(ctx.lang, "auth.unauthorized")};
    }
    return *user;
}

// Copies a fixed list of fields, so whatever else the stored record holds stays on the server. A
// new field reaches clients only when it is added here.
Json Service::publicUser(const Json& user) const {
    Json out = {{"id", user.value("id", "")},
                {"name", user.value("name", "")},
                {"surname", user.value("surname", "")},
                {"email", user.value("email", "")},
                {"enabled2FA", user.value("enabled2FA", false)},
                {"hasFinishedSurvey", user.value("hasFinishedSurvey", false)},
                {"language", user.value("language", "es")}};
    // The check is required: operator[] on a const JSON object must not be used with a missing
    // key.
    if (user.contains("externalProvider")) {
        out["externalProvider"] = user["externalProvider"];
    }
    return out;
}

// Each type gets its own claims on top of the common ones; "refresh" carries just the common ones.
// Times are whole seconds, so issuing at 1000 with a lifetime of 900 gives an exp of 1900.
QString Service::issueToken(const Json& user, const char* type, int lifetimeSec) {
    const qint64 issued = now().toSecsSinceEpoch();
    Json claims = {{"sub", user.value("id", "")}, {"typ", type}};
    if (std::string(type) == "access") {
        claims["email"] = user.value("email", "");
        claims["language"] = user.value("language", "es");
    } else if (std::string(type) == "scope") {
        claims["scope"] = "ANALYSIS";
    }
    claims["iat"] = issued;
    claims["exp"] = issued + lifetimeSec;
    // Sets apart two tokens issued to the same user within the same second, which would otherwise
    // have identical claims.
    claims["jti"] = sstr(randomHex(8));
    return m_tokens.sign(claims);
}

Reply Service::sessionReply(const Json& user, int status) {
    const QString access = issueToken(user, "access", m_options.accessTokenLifetimeSec);
    const QString refresh = issueToken(user, "refresh", m_options.refreshTokenLifetimeSec);
    Json body = {{"user", publicUser(user)},
                 {"backendTokens",
                  {{"accessToken", sstr(access)},
                   {"refreshToken", sstr(refresh)},
                   {"expiresIn", m_options.accessTokenLifetimeSec}}}};
    Reply reply = Reply::json(body, status);
    // Each cookie lives as long as the token inside it, so the browser drops it at about the time
    // the token would be refused.
    reply.setCookie(QStringLiteral("access_token"), access, m_options.accessTokenLifetimeSec);
    reply.setCookie(QStringLiteral("refresh_token"), refresh, m_options.refreshTokenLifetimeSec);
    return reply;
}

// A failed save becomes an exception, so handle() answers 500 in place of the handler's own reply.
// The detailed file error goes only to the log.
void Service::persist() {
    QString error;
    if (!m_store.save(&error)) {
        qCWarning(lcStandin).noquote() << error;
        throw ApiError{500, QStringLiteral("The service could not store the change")};
    }
}

void Service::sendMail(const QString& to, const QString& subject, const QString& body) {
    m_outbox.push_back({{"to", sstr(to)},
                        {"subject", sstr(subject)},
                        {"body", sstr(body)},
                        {"at", sstr(nowIso())}});
    // Keeps the latest 200 mails: the 201st pushes out the oldest.
    if (m_outbox.size() > 200) {
        m_outbox.erase(m_outbox.begin());
    }
    // The log says only that a mail left; its content goes to the outbox (and, for the demo,
    // to standard output when asked for).
    qCInfo(lcStandin).noquote() << "mail queued:" << subject;
    if (m_options.echoMail) {
        QTextStream(stdout) << "[mail to " << to << "] " << subject << "\n"
                            << body << "\n"
                            << Qt::flush;
    }
}

QString Service::nowIso() const {
    return isoUtc(now());
}

QString Service::passwordProblem(Lang lang, const QString& password) const {
    static const QRegularExpression upper(QStringLiteral("[A-Z]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    static const QRegularExpression special(QStringLiteral("[^A-Za-z0-9]"));
    // "Special" means anything but ASCII letters and digits, so a space or "ñ" counts, while "Ñ"
    // does not count as a capital. "Abcdef1!" just passes with 8 characters; "Abcdefg1" lacks the
    // special one.
    if (password.size() < 8 || !password.contains(upper) || !password.contains(digit) ||
        !password.contains(special)) {
        return text(lang, "auth.password_policy");
    }
    return {};
}

} // namespace ostrel::standin
