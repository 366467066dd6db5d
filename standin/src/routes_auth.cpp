// Sign-in, one-time codes, refresh, registration, password reset, scope tokens, external sign-in.

#include "standin/src/service.h"

#include <QRegularExpression>
#include <QUuid>

namespace ostrel::standin {

namespace {

// Ten minutes in seconds, counted from the moment login creates the code. verifyOtp already
// refuses the code at the exact instant of expiry.
constexpr int kOtpLifetimeSec = 600;
constexpr int kExternalLoginLifetimeSec = 900;
// Full years, compared by calendar date in registerAccount.
constexpr int kMinimumAge = 15;

bool looksLikeEmail(const QString& email) {
    static const QRegularExpression pattern(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    return pattern.match(email).hasMatch();
}

// Accepts a full timestamp or a bare date. From a timestamp it keeps the date as written, without
// converting to another zone: "2000-05-01T23:30:00Z" gives 1 May. Unreadable text gives an invalid
// QDate, which registerAccount reports.
QDate parseBirthdate(const QString& text) {
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) {
        at = QDateTime::fromString(text, Qt::ISODate);
    }
    if (at.isValid()) {
        return at.date();
    }
    return QDate::fromString(text, Qt::ISODate);
}

} // namespace

// login, verifyOtp, refresh and userLogged are the ways to a session, and each ends in
// sessionReply. Creating a scope token needs a signed-in user, while the two refresh routes are
// public because they check the token in their own cookie.
void Service::registerAuthRoutes() {
    add("POST", "/api/v1/auth/login", Access::Public, &Service::login);
    add("POST", "/api/v1/auth/verify-otp", Access::Public, &Service::verifyOtp);
    add("POST", "/api/v1/auth/refresh", Access::Public, &Service::refresh);
    add("POST", "/api/v1/auth/register", Access::Public, &Service::registerAccount);
    add("POST", "/api/v1/auth/send-reset-email", Access::Public, &Service::sendResetEmail);
    add("POST", "/api/v1/auth/scoped-token/create/{scope}", Access::User,
        &Service::createScopedToken);
    add("POST", "/api/v1/auth/scoped-token/refresh", Access::Public, &Service::refreshScopedToken);
    add("GET", "/api/v1/auth/external-login-url", Access::Public, &Service::externalLoginUrl);
    add("GET", "/api/v1/auth/user-logged/{state}", Access::Public, &Service::userLogged);
}

// Signs in with email and password. With two-factor sign-in enabled it stops halfway: it mails a
// code, keeps the hash in m_otp and leaves the session to verifyOtp.
Reply Service::login(Context& ctx) {
    const Json body = ctx.body();
    const QString email = qstr(body.value("email", Json()));
    const QString password = qstr(body.value("password", Json()));
    // The password is not trimmed, so spaces in it count; the email just has to be more than
    // spaces.
    if (email.trimmed().isEmpty() || password.isEmpty()) {
        throw ApiError{400, text(ctx.lang, "auth.email_password_required")};
    }
    Json* user = userByEmail(email);
    // Accounts of an external provider have no password and cannot sign in here.
    if (!user || !user->contains("passwordHash") ||
        !verifyPassword(password, qstr((*user)["passwordHash"]))) {
        // An unknown email, an account without a password and a wrong password give the same
        // answer, so it does not tell which one applied.
        throw ApiError{401, text(ctx.lang, "auth.invalid_credentials")};
    }
    // Comes after the password check, so the activation state is told only to someone who knows
    // the password. A record without the field counts as verified.
    if (!user->value("verified", true)) {
        throw ApiError{403, text(ctx.lang, "auth.not_verified")};
    }
    if (user->value("enabled2FA", false)) {
        const QString code = randomDigits(6);
        // The key must be trimmed and lowercased exactly as in verifyOtp, or the code would not be
        // found. Signing in again replaces the entry, so just the latest code works.
        m_otp[email.trimmed().toLower()] =
            OtpChallenge{sha256Hex(code.toLatin1()), now().addSecs(kOtpLifetimeSec), 0};
        sendMail(qstr((*user)["email"]), text(ctx.lang, "mail.otp_subject"),
                 text(ctx.lang, "mail.otp_body").arg(code));
        return Reply::json(
            {{"message", sstr(text(ctx.lang, "auth.otp_sent"))}, {"user", publicUser(*user)}}, 201);
    }
    return sessionReply(*user);
}

// Second step of a two-factor sign-in. Expiry is tested first, then the number of failures, then
// the code. A match removes the entry, so a code opens one session at most.
Reply Service::verifyOtp(Context& ctx) {
    const Json body = ctx.body();
    const QString code = qstr(body.value("code", Json())).trimmed();
    const QString email = qstr(body.value("email", Json())).trimmed().toLower();
    if (code.isEmpty() || email.isEmpty()) {
        throw ApiError{400, text(ctx.lang, "auth.otp_required")};
    }
    const auto found = m_otp.find(email);
    if (found == m_otp.end() || found->second.expires <= now()) {
        throw ApiError{400, text(ctx.lang, "auth.otp_invalid")};
    }
    // A reference, so that the failure count below lands in the stored entry and not in a copy.
    OtpChallenge& challenge = found->second;
    // Tested before the code itself, so the right code is refused too once the limit is reached.
    // With otpMaxAttempts at 5, five wrong codes get a 400 and the sixth try gets a 429 whatever
    // it contains.
    if (challenge.failures >= m_options.otpMaxAttempts) {
        throw ApiError{429, text(ctx.lang, "auth.otp_too_many")};
    }
    if (sha256Hex(code.toLatin1()) != challenge.codeHash) {
        ++challenge.failures;
        throw ApiError{400, text(ctx.lang, "auth.otp_invalid")};
    }
    // This also ends the life of challenge, which must not be used from here on.
    m_otp.erase(found);
    // The account is looked up afresh, since it may have gone since the code was mailed.
    Json* user = userByEmail(email);
    if (!user) {
        throw ApiError{400, text(ctx.lang, "auth.otp_invalid")};
    }
    return sessionReply(*user);
}

// Trades the refresh_token cookie for a new session. The typ check keeps other tokens of this
// service, such as scope tokens, from being used here, and the user must still be in the store.
Reply Service::refresh(Context& ctx) {
    const auto claims = m_tokens.verify(ctx.req.cookie(QStringLiteral("refresh_token")), now());
    Json* user = claims && claims->value("typ", "") == "refresh"
                     ? userById(claims->value("sub", ""))
                     : nullptr;
    if (!user) {
        throw ApiError{401, text(ctx.lang, "auth.refresh_invalid")};
    }
    return sessionReply(*user);
}

// Collects the problems of all fields before answering, so a form can show them together. The
// email is compared with existing accounts only once the fields are in order.
Reply Service::registerAccount(Context& ctx) {
    const Json body = ctx.body();
    const QString email = qstr(body.value("email", Json())).trimmed();
    const QString name = qstr(body.value("name", Json())).trimmed();
    const QString surname = qstr(body.value("surname", Json())).trimmed();
    const QString password = qstr(body.value("password", Json()));
    const QString repeat = qstr(body.value("repeatPassword", Json()));
    const QDate birthdate = parseBirthdate(qstr(body.value("birthdate", Json())));

    Json problems = Json::array();
    if (!looksLikeEmail(email)) {
        problems.push_back(sstr(text(ctx.lang, "auth.email_invalid")));
    }
    if (name.isEmpty()) {
        problems.push_back(sstr(text(ctx.lang, "auth.name_required")));
    }
    if (surname.isEmpty()) {
        problems.push_back(sstr(text(ctx.lang, "auth.surname_required")));
    }
    // The age test adds the minimum to the birthdate. Someone born on 2010-06-15 reaches
    // 2025-06-15 and is accepted from that day on, birthday included. An invalid date skips the
    // test and is reported once.
    if (!birthdate.isValid()) {
        problems.push_back(sstr(text(ctx.lang, "auth.birthdate_invalid")));
    } else if (birthdate.addYears(kMinimumAge) > now().date()) {
        problems.push_back(sstr(text(ctx.lang, "auth.too_young")));
    }
    // An empty text from passwordProblem means the password is acceptable.
    if (const QString problem = passwordProblem(ctx.lang, password); !problem.isEmpty()) {
        problems.push_back(sstr(problem));
    }
    if (password != repeat) {
        problems.push_back(sstr(text(ctx.lang, "auth.passwords_differ")));
    }
    if (!problems.empty()) {
        // Built by hand rather than thrown, because message is the whole list and not a single
        // text.
        return Reply::json({{"statusCode", 400}, {"message", problems}, {"error", "Bad Request"}},
                           400);
    }
    if (userByEmail(email)) {
        throw ApiError{409, text(ctx.lang, "auth.email_taken")};
    }

    // The plain token goes into the mailed link, and the record keeps its hash, so the link cannot
    // be read back from the store.
    const QString activation = randomHex(24);
    Json user = {{"id", sstr(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                 {"name", sstr(name)},
                 {"surname", sstr(surname)},
                 {"email", sstr(email)},
                 {"birthdate", sstr(birthdate.toString(Qt::ISODate))},
                 {"passwordHash", sstr(hashPassword(password))},
                 {"enabled2FA", false},
                 {"hasFinishedSurvey", false},
                 {"language", ctx.lang == Lang::En ? "en" : "es"},
                 {"verified", false},
                 {"activationTokenHash", sha256Hex(activation.toLatin1()).toStdString()},
                 {"createdAt", sstr(nowIso())}};
    m_store.state()["users"].push_back(user);
    // Saved before the mail goes out, so the link refers to an account that is already stored.
    persist();
    sendMail(email, text(ctx.lang, "mail.activate_subject"),
             text(ctx.lang, "mail.activate_body")
                 .arg(ctx.req.origin() + QStringLiteral("/standin/activate?token=") + activation));
    return Reply::json(
        {{"message", sstr(text(ctx.lang, "auth.registered"))}, {"user", publicUser(user)}}, 201);
}

Reply Service::sendResetEmail(Context& ctx) {
    const Json body = ctx.body();
    const QString email = qstr(body.value("email", Json())).trimmed();
    if (!looksLikeEmail(email)) {
        throw ApiError{400, text(ctx.lang, "auth.email_invalid")};
    }
    // The answer is the same whether or not the account exists.
    Json* user = userByEmail(email);
    // Accounts of an external provider have no password to reset, so they get no mail, though the
    // reply is the same.
    if (user && user->contains("passwordHash")) {
        // The new hash overwrites the last one, so an earlier link no longer matches. The link is
        // given an hour.
        const QString token = randomHex(24);
        (*user)["resetTokenHash"] = sha256Hex(token.toLatin1()).toStdString();
        (*user)["resetTokenExpires"] = sstr(isoUtc(now().addSecs(3600)));
        persist();
        sendMail(
            qstr((*user)["email"]), text(ctx.lang, "mail.reset_subject"),
            text(ctx.lang, "mail.reset_body")
                .arg(ctx.req.origin() + QStringLiteral("/standin/reset-password?token=") + token));
    }
    return Reply::json({{"message", sstr(text(ctx.lang, "auth.reset_sent"))}});
}

// Issues a token limited to analysis work for the signed-in user. It goes out in the body and also
// in a cookie with the same lifetime, and that cookie is what refreshScopedToken reads later.
Reply Service::createScopedToken(Context& ctx) {
    if (ctx.params.value(0) != QLatin1String("ANALYSIS")) {
        throw ApiError{400, text(ctx.lang, "auth.unknown_scope")};
    }
    const QString token = issueToken(currentUser(ctx), "scope", m_options.scopeTokenLifetimeSec);
    Reply reply =
        Reply::json({{"result", sstr(token)}, {"expiresIn", m_options.scopeTokenLifetimeSec}});
    reply.setCookie(QStringLiteral("scope_token"), token, m_options.scopeTokenLifetimeSec);
    return reply;
}

// Renews a scope token from its cookie without a user session. The typ must be "scope", so a
// refresh token does not pass here, and the new token replaces the cookie.
Reply Service::refreshScopedToken(Context& ctx) {
    const auto claims = m_tokens.verify(ctx.req.cookie(QStringLiteral("scope_token")), now());
    Json* user = claims && claims->value("typ", "") == "scope" ? userById(claims->value("sub", ""))
                                                               : nullptr;
    if (!user) {
        throw ApiError{401, text(ctx.lang, "auth.scope_invalid")};
    }
    const QString token = issueToken(*user, "scope", m_options.scopeTokenLifetimeSec);
    Reply reply =
        Reply::json({{"result", sstr(token)}, {"expiresIn", m_options.scopeTokenLifetimeSec}});
    reply.setCookie(QStringLiteral("scope_token"), token, m_options.scopeTokenLifetimeSec);
    return reply;
}

// Starts an external sign-in: it stores an attempt under a random state and returns the page to
// open. The client then asks userLogged with the same state.
Reply Service::externalLoginUrl(Context& ctx) {
    const QString type = ctx.req.query.queryItemValue(QStringLiteral("externalLoginType"));
    if (type != QLatin1String("google") && type != QLatin1String("microsoft") &&
        type != QLatin1String("apple")) {
        throw ApiError{400, text(ctx.lang, "auth.external_type_invalid")};
    }
    // Drop abandoned attempts so the table stays small.
    for (auto it = m_external.begin(); it != m_external.end();) {
        // erase returns the following iterator, and using it avoids stepping on from a removed
        // entry.
        it = it->second.expires <= now() ? m_external.erase(it) : std::next(it);
    }
    const QString state = randomHex(24);
    // The empty last field is the userId. While it stays empty, userLogged treats the attempt as
    // unconfirmed.
    m_external[state] = ExternalLogin{type, now().addSecs(kExternalLoginLifetimeSec), {}};
    const QString url = ctx.req.origin() + QStringLiteral("/standin/external-login?state=") + state;
    return Reply::json({{"result", {{"url", sstr(url)}, {"state", sstr(state)}}}});
}

// Answers a client waiting for an external sign-in. An unknown, expired or unconfirmed state gives
// the same 404, so the client cannot tell these cases apart.
Reply Service::userLogged(Context& ctx) {
    const auto found = m_external.find(ctx.params.value(0));
    if (found == m_external.end() || found->second.expires <= now() ||
        found->second.userId.empty()) {
        throw ApiError{404, text(ctx.lang, "auth.external_pending")};
    }
    // Copied first, because the erase below destroys the entry that holds it.
    const std::string userId = found->second.userId;
    m_external.erase(found); // one session per confirmation
    Json* user = userById(userId);
    if (!user) {
        throw ApiError{404, text(ctx.lang, "auth.external_pending")};
    }
    return sessionReply(*user);
}

} // namespace ostrel::standin
