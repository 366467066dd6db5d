// Sign-in, one-time codes, tokens, registration, password reset, scope tokens, external sign-in
// and the account calls, over real HTTP.

#include "standin/tests/standin_client.h"

using standintest::claimsOf;
using standintest::Response;
using standintest::Standin;

namespace {
// Ana signs in with the password alone, while Lucia also needs a code from her mail. Both use the
// same password.
const QString kAna = QStringLiteral("ana.demo@ostrel.test");
const QString kLucia = QStringLiteral("lucia.demo@ostrel.test");
const QString kPassword = QStringLiteral("Ostrel-demo1");

// The word boundaries keep six digits from being cut out of a longer number: "12345678" does not
// match. Returns an empty string when the mail has no code.
QString codeIn(const QJsonObject& mail) {
    return QRegularExpression(QStringLiteral("\\b(\\d{6})\\b"))
        .match(mail["body"].toString())
        .captured(1);
}

// Takes the first URL up to the next white space, so the link must not be followed directly by
// punctuation. Empty when there is none.
QString linkIn(const QJsonObject& mail) {
    return QRegularExpression(QStringLiteral("(https?://\\S+)"))
        .match(mail["body"].toString())
        .captured(1);
}
} // namespace

// Each test function, and each data row, builds its own Standin, so accounts, outbox and clock
// start fresh and the order of tests does not matter. Qt Test runs a slot once per row of the slot
// with the same name plus _data.
class StandinAccountsTest : public QObject {
    Q_OBJECT

private slots:
    // Bodies are raw bytes rather than JSON objects, so that rows can send broken JSON and wrong
    // types. The statuses separate three cases: 400 for a body of the wrong shape, 401 for wrong
    // credentials, and 200 or 201 for a correct password.
    void loginOutcomes_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("plain account")
            << QByteArray("{\"email\":\"ana.demo@ostrel.test\",\"password\":\"Ostrel-demo1\"}")
            << 200;
        QTest::newRow("e-mail in other case")
            << QByteArray("{\"email\":\"ANA.demo@ostrel.test\",\"password\":\"Ostrel-demo1\"}")
            << 200;
        // 201 instead of 200 tells the client that the password was right but a code is still due.
        QTest::newRow("account with codes")
            << QByteArray("{\"email\":\"lucia.demo@ostrel.test\",\"password\":\"Ostrel-demo1\"}")
            << 201;
        // Differs from the real password in the case of its first letter only, so passwords,
        // unlike addresses, are case-sensitive.
        QTest::newRow("wrong password")
            << QByteArray("{\"email\":\"ana.demo@ostrel.test\",\"password\":\"ostrel-demo1\"}")
            << 401;
        // Gets the same status as a wrong password, so the status does not tell whether an address
        // has an account.
        QTest::newRow("unknown e-mail")
            << QByteArray("{\"email\":\"nobody@ostrel.test\",\"password\":\"Ostrel-demo1\"}")
            << 401;
        QTest::newRow("missing password")
            << QByteArray("{\"email\":\"ana.demo@ostrel.test\"}") << 400;
        QTest::newRow("password not a string")
            << QByteArray("{\"email\":\"ana.demo@ostrel.test\",\"password\":123}") << 400;
        QTest::newRow("malformed JSON") << QByteArray("{\"email\":\"ana.demo@") << 400;
        // Valid JSON, but not an object, so there are no fields to read.
        QTest::newRow("array body") << QByteArray("[\"ana.demo@ostrel.test\"]") << 400;
    }
    void loginOutcomes() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        Standin s;
        const Response r = s.send({"POST", "/api/v1/auth/login", body});
        QCOMPARE(r.status, status);
        // A refusal needs a text to show to the user and must not set a session cookie.
        if (status >= 400) {
            QVERIFY2(!r.message().isEmpty(), r.body.constData());
            QVERIFY(r.cookie(QStringLiteral("access_token")).isEmpty());
        }
    }

    // A sign-in hands out the same tokens twice, in the JSON body and as cookies, so that clients
    // can use either. This test ties both copies together and checks the lifetime of 900 seconds
    // in three places: expiresIn, Max-Age and the exp claim.
    void loginIssuesTokensInBodyAndCookies() {
        Standin s;
        const Response r = s.post("/api/v1/auth/login", {{"email", kAna}, {"password", kPassword}});
        QCOMPARE(r.status, 200);
        const QJsonObject tokens = r.object()["backendTokens"].toObject();
        const QString access = tokens["accessToken"].toString();
        QCOMPARE(tokens["expiresIn"].toInt(), 900);
        // Starts at a value other than 900, because cookie() leaves it alone when the cookie is
        // missing.
        int maxAge = 0;
        QCOMPARE(r.cookie("access_token", &maxAge), access);
        QCOMPARE(maxAge, 900);
        QCOMPARE(r.cookie("refresh_token"), tokens["refreshToken"].toString());
        const QJsonObject user = r.object()["user"].toObject();
        QCOMPARE(user["email"].toString(), kAna);
        QCOMPARE(user["enabled2FA"].toBool(), false);
        const QJsonObject claims = claimsOf(access);
        QCOMPARE(claims["language"].toString(), QStringLiteral("en"));
        // The fixture clock stands still between calls to advance(), so the expiry can be compared
        // exactly, with no tolerance.
        QCOMPARE(qint64(claims["exp"].toDouble()), s.now.toSecsSinceEpoch() + 900);
        // The store keeps salted hashes only.
        QVERIFY(s.stateFile().contains("pbkdf2-sha256$"));
        QVERIFY(!s.stateFile().contains(kPassword.toLatin1()));
    }

    // All rows call the same user route and differ only in the credential they present, so the
    // status depends on that alone.
    void tokenPresentation_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("status");
        QTest::newRow("bearer") << "bearer" << 200;
        QTest::newRow("access_token cookie") << "cookie" << 200;
        QTest::newRow("nothing") << "none" << 401;
        QTest::newRow("tampered signature") << "tampered" << 401;
        QTest::newRow("payload swapped to another user") << "forged" << 401;
        QTest::newRow("refresh token as bearer") << "refresh" << 401;
        QTest::newRow("scope token on a user call") << "scope" << 401;
        QTest::newRow("expired") << "expired" << 401;
    }
    void tokenPresentation() {
        QFETCH(QString, how);
        QFETCH(int, status);
        Standin s;
        const Response login =
            s.post("/api/v1/auth/login", {{"email", kAna}, {"password", kPassword}});
        const QString access = login.cookie("access_token");
        Standin::Call call{"GET", "/api/v1/redeemables/user"};
        if (how == "bearer") {
            call.token = access;
        } else if (how == "cookie") {
            // The token comes second, behind an unrelated cookie, so the server has to find it by
            // name and not by position.
            call.cookie = "theme=dark; access_token=" + access.toLatin1();
        } else if (how == "tampered") {
            // A 32-byte signature takes 43 characters, and the last one carries just four useful
            // bits. Replacing two characters, with BB when the token already ends in AA, makes
            // sure the decoded signature really changes.
            call.token = access.left(access.size() - 2) + (access.endsWith("AA") ? "BB" : "AA");
        } else if (how == "forged") {
            // Header and signature stay as issued while the payload names another user, so the
            // signature no longer fits the signed text.
            QStringList parts = access.split('.');
            QJsonObject claims = claimsOf(access);
            claims["sub"] = "u-lucia";
            parts[1] = QString::fromLatin1(
                QJsonDocument(claims)
                    .toJson(QJsonDocument::Compact)
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            call.token = parts.join('.');
        } else if (how == "refresh") {
            // This token carries a good signature and has not expired, so it has to be refused for
            // its kind.
            call.token = login.cookie("refresh_token");
        } else if (how == "scope") {
            call.token = s.post("/api/v1/auth/scoped-token/create/ANALYSIS", {}, access)
                             .cookie("scope_token");
            // send() leaves out the Authorization header for an empty token. Without this check a
            // failed creation would also end in 401, and the row would pass for the wrong reason.
            QVERIFY(!call.token.isEmpty());
        } else if (how == "expired") {
            call.token = access;
            // One second past the lifetime of 900 seconds.
            s.advance(901);
        }
        const Response r = s.send(call);
        QCOMPARE(r.status, status);
    }

    // The refresh call reads the refresh_token cookie. One row succeeds; the others cover a
    // missing cookie, a token of another kind, text that is no token, and a token that is too old.
    void refreshUsesTheRefreshCookie_data() {
        QTest::addColumn<QString>("cookieKind");
        QTest::addColumn<int>("status");
        QTest::newRow("refresh token") << "refresh" << 200;
        QTest::newRow("no cookie") << "none" << 401;
        QTest::newRow("access token in the cookie") << "access" << 401;
        QTest::newRow("garbage") << "garbage" << 401;
        QTest::newRow("expired refresh token") << "expired" << 401;
    }
    void refreshUsesTheRefreshCookie() {
        QFETCH(QString, cookieKind);
        QFETCH(int, status);
        Standin s;
        const Response login =
            s.post("/api/v1/auth/login", {{"email", kAna}, {"password", kPassword}});
        QByteArray cookie;
        if (cookieKind == "refresh" || cookieKind == "expired") {
            // The client keeps no cookies, so the value from the sign-in reply is passed back by
            // hand.
            cookie = "refresh_token=" + login.cookie("refresh_token").toLatin1();
        } else if (cookieKind == "access") {
            cookie = "refresh_token=" + login.cookie("access_token").toLatin1();
        } else if (cookieKind == "garbage") {
            // Has the three dotted parts of a token but no valid signature.
            cookie = "refresh_token=abc.def.ghi";
        }
        if (cookieKind == "expired") {
            // 31 days, which has to lie beyond the lifetime of the refresh token. A longer
            // lifetime in the service would need a larger step here.
            s.advance(31 * 24 * 3600);
        } else {
            s.advance(1000); // the access token has expired by now
        }
        const Response r = s.send({"POST", "/api/v1/auth/refresh", "{}", {}, cookie});
        QCOMPARE(r.status, status);
        if (status == 200) {
            const QString fresh = r.object()["backendTokens"].toObject()["accessToken"].toString();
            // Using the new token on a user route proves more than its presence in the reply,
            // since the first access token ran out 100 seconds ago.
            QCOMPARE(s.get("/api/v1/giveaways/user", fresh).status, 200);
            QCOMPARE(r.object()["user"].toObject()["email"].toString(), kAna);
        }
    }

    // Walks through the two-step sign-in: the password alone yields the user but no tokens, a
    // wrong code is refused, and the right one then completes the session.
    void oneTimeCodeSignIn() {
        Standin s;
        const Response first =
            s.post("/api/v1/auth/login", {{"email", kLucia}, {"password", kPassword}});
        QCOMPARE(first.status, 201);
        QCOMPARE(first.object()["user"].toObject()["email"].toString(), kLucia);
        // Neither the body nor the cookies may hold a token before the code is checked, or the
        // second step could be skipped.
        QVERIFY(!first.object().contains("backendTokens"));
        QVERIFY(first.cookie("access_token").isEmpty());
        const QString code = codeIn(s.lastMail(kLucia));
        // codeIn() returns an empty string when nothing matched, so this stops the test before it
        // goes on with no code.
        QCOMPARE(code.size(), 6);

        // Picks a code that is sure to be wrong: 000000, or 111111 in the rare case that the real
        // code is 000000.
        const QString wrong = code == "000000" ? "111111" : "000000";
        const Response bad =
            s.post("/api/v1/auth/verify-otp", {{"code", wrong}, {"email", kLucia}});
        QCOMPARE(bad.status, 400);
        QCOMPARE(bad.message(), QStringLiteral("Incorrect or expired code"));

        // Succeeds after the failed try above, so a single mistake does not use up the code.
        const Response good =
            s.post("/api/v1/auth/verify-otp", {{"code", code}, {"email", kLucia}});
        QCOMPARE(good.status, 200);
        QVERIFY(!good.cookie("access_token").isEmpty());
        QCOMPARE(good.object()["user"].toObject()["enabled2FA"].toBool(), true);
        // A code works once.
        QCOMPARE(s.post("/api/v1/auth/verify-otp", {{"code", code}, {"email", kLucia}}).status,
                 400);
    }

    // Five wrong tries are each answered with 400. From then on even the right code gets 429,
    // until a new sign-in replaces it.
    void oneTimeCodeLocksAfterTooManyTries() {
        Standin s;
        s.post("/api/v1/auth/login", {{"email", kLucia}, {"password", kPassword}});
        const QString code = codeIn(s.lastMail(kLucia));
        const QString wrong = code == "000000" ? "111111" : "000000";
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(s.post("/api/v1/auth/verify-otp", {{"code", wrong}, {"email", kLucia}}).status,
                     400);
        }
        // Sends the right code on purpose: a wrong one would be refused anyway and would not show
        // the lock.
        const Response locked =
            s.post("/api/v1/auth/verify-otp", {{"code", code}, {"email", kLucia}});
        QCOMPARE(locked.status, 429);
        QVERIFY(!locked.message().isEmpty());
        // Signing in again sends a fresh code with fresh tries.
        s.post("/api/v1/auth/login", {{"email", kLucia}, {"password", kPassword}});
        // lastMail() returns the newest mail, so this is the second code and not the locked one.
        const QString next = codeIn(s.lastMail(kLucia));
        QCOMPARE(s.post("/api/v1/auth/verify-otp", {{"code", next}, {"email", kLucia}}).status,
                 200);
    }

    void oneTimeCodeExpires() {
        Standin s;
        s.post("/api/v1/auth/login", {{"email", kLucia}, {"password", kPassword}});
        const QString code = codeIn(s.lastMail(kLucia));
        // One second more than ten minutes. The right code is then answered like a wrong one, with
        // 400.
        s.advance(601);
        QCOMPARE(s.post("/api/v1/auth/verify-otp", {{"code", code}, {"email", kLucia}}).status,
                 400);
    }

    // Each row changes a valid registration in one respect and names a part of the message
    // expected for it, so a failure points at one rule.
    void registrationRejectsBadInput_data() {
        QTest::addColumn<QJsonObject>("patch");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bad e-mail")
            << QJsonObject{{"email", "no-at-sign"}} << "Enter a valid email";
        // Spaces alone count as no name.
        QTest::newRow("no name") << QJsonObject{{"name", "  "}} << "Enter your first name";
        QTest::newRow("no surname") << QJsonObject{{"surname", ""}} << "Enter your last name";
        QTest::newRow("bad birthdate")
            << QJsonObject{{"birthdate", "yesterday"}} << "Enter a valid date of birth";
        // Computed from today's date so the row does not age. Fourteen years is one short of the
        // limit, and the fixture clock also starts at the present time.
        QTest::newRow("too young")
            << QJsonObject{{"birthdate", QDate::currentDate().addYears(-14).toString(Qt::ISODate)}}
            << "You must be at least 15 years old to register";
        // Has the required eight characters, so it fails on another part of the rule than length.
        // Both fields are patched to keep the passwords equal.
        QTest::newRow("weak password")
            << QJsonObject{{"password", "abcdefgh"}, {"repeatPassword", "abcdefgh"}}
            << "The password needs at least 8 characters";
        QTest::newRow("passwords differ")
            << QJsonObject{{"repeatPassword", "Other-pass9"}} << "Passwords don't match";
    }
    void registrationRejectsBadInput() {
        QFETCH(QJsonObject, patch);
        QFETCH(QString, expected);
        Standin s;
        QJsonObject body{{"email", "new.person@ostrel.test"},
                         {"name", "New"},
                         {"surname", "Person"},
                         {"birthdate", "1999-02-03T00:00:00.000Z"},
                         {"password", "Strong-pass1"},
                         {"repeatPassword", "Strong-pass1"}};
        // Lays the fields of the row over the valid body; fields not named keep their good values.
        for (auto it = patch.begin(); it != patch.end(); ++it) {
            body[it.key()] = it.value();
        }
        const Response r = s.post("/api/v1/auth/register", body);
        QCOMPARE(r.status, 400);
        // Searches instead of comparing, because message() may hold several lines when the service
        // reports more than one problem.
        QVERIFY2(r.message().contains(expected), qPrintable(r.message()));
        // 401 shows that the refused registration left no account behind. One that merely waits
        // for activation would answer 403, as the next test shows.
        QCOMPARE(s.post("/api/v1/auth/login",
                        {{"email", "new.person@ostrel.test"}, {"password", "Strong-pass1"}})
                     .status,
                 401);
    }

    // Follows a new account from registration through the mailed link to its first sign-in, then
    // tries to register the same address again.
    void registrationThenActivationThenSignIn() {
        Standin s;
        const QJsonObject body{{"email", "new.person@ostrel.test"},
                               {"name", "New"},
                               {"surname", "Person"},
                               {"birthdate", "1999-02-03T00:00:00.000Z"},
                               {"password", "Strong-pass1"},
                               {"repeatPassword", "Strong-pass1"}};
        const Response created = s.post("/api/v1/auth/register", body);
        QCOMPARE(created.status, 201);
        QCOMPARE(created.object()["user"].toObject()["email"].toString(), body["email"].toString());

        const Response notYet =
            s.post("/api/v1/auth/login", {{"email", body["email"]}, {"password", "Strong-pass1"}});
        // The password is right but the account is not active yet, hence 403 and not the 401 for
        // wrong credentials.
        QCOMPARE(notYet.status, 403);

        const QString link = linkIn(s.lastMail(body["email"].toString()));
        QVERIFY2(link.startsWith(s.base() + "/standin/activate?token="), qPrintable(link));
        // The link is absolute, while get() puts the base address in front itself, so the base is
        // cut off first.
        QCOMPARE(s.get(link.mid(s.base().size())).status, 200);
        QCOMPARE(s.get(link.mid(s.base().size())).status, 404); // used up
        QCOMPARE(
            s.post("/api/v1/auth/login", {{"email", body["email"]}, {"password", "Strong-pass1"}})
                .status,
            200);

        // The address differs in case only and still counts as taken, in line with sign-in, which
        // ignores case too.
        QJsonObject again = body;
        again["email"] = "New.Person@ostrel.test";
        const Response taken = s.post("/api/v1/auth/register", again);
        QCOMPARE(taken.status, 409);
        QVERIFY(taken.message().contains("already exists"));
        // Repeats the refused registration with Spanish as the preferred language; es-ES has to
        // lead to the Spanish texts.
        const Response takenEs = s.send({"POST",
                                         "/api/v1/auth/register",
                                         QJsonDocument(again).toJson(),
                                         {},
                                         {},
                                         "es-ES,es;q=0.9"});
        QVERIFY(takenEs.message().contains("Ya existe"));
    }

    // A known and an unknown address get the same status and text, so the reply does not reveal
    // who has an account. The difference shows in the outbox alone.
    void passwordResetByMailLink() {
        Standin s;
        const Response unknown =
            s.post("/api/v1/auth/send-reset-email", {{"email", "nobody@ostrel.test"}});
        QCOMPARE(unknown.status, 200);
        QVERIFY(s.lastMail("nobody@ostrel.test").isEmpty());
        QCOMPARE(s.post("/api/v1/auth/send-reset-email", {{"email", "not-an-email"}}).status, 400);

        const Response sent = s.post("/api/v1/auth/send-reset-email", {{"email", kAna}});
        QCOMPARE(sent.status, 200);
        QCOMPARE(sent.message(), unknown.message());
        const QString link = linkIn(s.lastMail(kAna));
        // Everything after the first "token=" in the link.
        const QString token = link.section("token=", 1);
        QVERIFY(!token.isEmpty());
        // Opening the form does not use up the token, since the submissions below still need it.
        QCOMPARE(s.get(link.mid(s.base().size())).status, 200);

        // Posts what the HTML form would send. The Content-Type entry replaces the JSON default of
        // send(), and the passwords used here need no URL escaping.
        auto submit = [&](const QByteArray& password) {
            return s.send({"POST",
                           "/standin/reset-password",
                           "token=" + token.toLatin1() + "&password=" + password +
                               "&repeatPassword=" + password,
                           {},
                           {},
                           "en",
                           {{"Content-Type", "application/x-www-form-urlencoded"}}});
        };
        // The order matters. A weak password is refused with 400 and leaves the token usable, the
        // good one consumes it, and the same request sent again finds no token and gets 404.
        QCOMPARE(submit("weak").status, 400);
        QCOMPARE(submit("Brand-new9").status, 200);
        QCOMPARE(submit("Brand-new9").status, 404);
        // The old password must stop working, not just the new one start.
        QCOMPARE(s.post("/api/v1/auth/login", {{"email", kAna}, {"password", kPassword}}).status,
                 401);
        QCOMPARE(s.post("/api/v1/auth/login", {{"email", kAna}, {"password", "Brand-new9"}}).status,
                 200);
    }

    // Covers the scope token through its life: who may create one, which routes accept it, how it
    // is renewed, and when renewal ends.
    void scopeTokens() {
        Standin s;
        const QString access = s.loginAna();
        // Creation needs a signed-in user, and with one it still needs a known scope name: the
        // first case is 401, the second 400.
        QCOMPARE(s.post("/api/v1/auth/scoped-token/create/ANALYSIS", {}).status, 401);
        QCOMPARE(s.post("/api/v1/auth/scoped-token/create/EVERYTHING", {}, access).status, 400);

        const Response created = s.post("/api/v1/auth/scoped-token/create/ANALYSIS", {}, access);
        QCOMPARE(created.status, 200);
        int maxAge = 0;
        const QString scope = created.cookie("scope_token", &maxAge);
        QVERIFY(maxAge > 0);
        // The cookie and the token inside it have to run out at the same second, or the browser
        // would keep a dead token or drop a live one.
        QCOMPARE(qint64(claimsOf(scope)["exp"].toDouble()), s.now.toSecsSinceEpoch() + maxAge);
        QCOMPARE(claimsOf(scope)["sub"].toString(), QStringLiteral("u-ana"));

        // The scoped tree takes the scope token and nothing else.
        const QString scoped = "/api/v1/scoped-analysis/scheduled-analysis";
        // The scope token is accepted as a cookie and as a bearer token, while the access token is
        // refused in both forms, although it is still valid for the user routes.
        QCOMPARE(s.send({"GET", scoped, {}, {}, "scope_token=" + scope.toLatin1()}).status, 200);
        QCOMPARE(s.send({"GET", scoped, {}, scope}).status, 200);
        QCOMPARE(s.send({"GET", scoped, {}, access}).status, 401);
        QCOMPARE(s.send({"GET", scoped, {}, {}, "access_token=" + access.toLatin1()}).status, 401);
        // Schedules are created by the signed-in app only.
        QCOMPARE(s.send({"POST", scoped, "{}", {}, "scope_token=" + scope.toLatin1()}).status, 405);

        // Time has to pass here: with the clock standing still, the renewed token could carry the
        // same expiry and the comparison below would fail.
        s.advance(3600);
        const Response refreshed = s.send({"POST",
                                           "/api/v1/auth/scoped-token/refresh",
                                           "{}",
                                           {},
                                           "scope_token=" + scope.toLatin1()});
        QCOMPARE(refreshed.status, 200);
        const QString next = refreshed.cookie("scope_token");
        QVERIFY(claimsOf(next)["exp"].toDouble() > claimsOf(scope)["exp"].toDouble());
        // The renewed token arrives in the body as well as in the cookie, and the two must agree.
        QCOMPARE(refreshed.object()["result"].toString(), next);

        QCOMPARE(s.send({"POST",
                         "/api/v1/auth/scoped-token/refresh",
                         "{}",
                         {},
                         "scope_token=" + access.toLatin1()})
                     .status,
                 401);
        // Counted from the renewal, so even the newer token is now too old to be exchanged again.
        s.advance(31 * 24 * 3600);
        QCOMPARE(s.send({"POST",
                         "/api/v1/auth/scoped-token/refresh",
                         "{}",
                         {},
                         "scope_token=" + next.toLatin1()})
                     .status,
                 401);
    }

    // The app asks for a URL and a state, the user confirms on that page, and the app then
    // collects the session by its state. The test plays both sides.
    void externalSignIn() {
        Standin s;
        // A provider type that the service does not offer is refused before any state is handed
        // out.
        QCOMPARE(
            s.get("/api/v1/auth/external-login-url?clientType=client&externalLoginType=facebook")
                .status,
            400);
        const Response start =
            s.get("/api/v1/auth/external-login-url?clientType=client&externalLoginType=google");
        QCOMPARE(start.status, 200);
        const QString url = start.result()["url"].toString();
        const QString state = start.result()["state"].toString();
        QVERIFY(url.startsWith(s.base() + "/standin/external-login?state="));
        // Until the page is confirmed there is no session for this state, so a client that keeps
        // asking sees 404.
        QCOMPARE(s.get("/api/v1/auth/user-logged/" + state).status, 404);

        const Response page = s.get(url.mid(s.base().size()));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("Continue as Google"));
        // Stands in for pressing the button on the page; the state ties this form post to the
        // sign-in begun above.
        QCOMPARE(s.send({"POST",
                         "/standin/external-login",
                         "state=" + state.toLatin1(),
                         {},
                         {},
                         "en",
                         {{"Content-Type", "application/x-www-form-urlencoded"}}})
                     .status,
                 200);

        // From here on the session looks like one from a password sign-in, with a user, tokens in
        // the body and cookies.
        const Response session = s.get("/api/v1/auth/user-logged/" + state);
        QCOMPARE(session.status, 200);
        QCOMPARE(session.object()["user"].toObject()["externalProvider"].toString(),
                 QStringLiteral("google"));
        QVERIFY(!session.cookie("access_token").isEmpty());
        QCOMPARE(s.get("/api/v1/auth/user-logged/" + state).status, 404); // handed out once
        QCOMPARE(s.get("/api/v1/auth/user-logged/not-a-state").status, 404);

        const QString token =
            session.object()["backendTokens"].toObject()["accessToken"].toString();
        // The new password meets the strength rule, as the registration tests show, so the 400 is
        // not about its form.
        QCOMPARE(s.put("/api/v1/user/update-password",
                       {{"oldPassword", "x"}, {"newPassword", "Strong-pass1"}}, token)
                     .status,
                 400);
    }

    void repliesFollowAcceptLanguage_data() {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << QByteArray("en-GB,en;q=0.8") << "Invalid email or password";
        QTest::newRow("es") << QByteArray("es") << "Email o contraseña incorrectos";
        // French comes first but has no texts, so the choice falls to the remaining language with
        // the higher weight: es with 0.7 before en with 0.5.
        QTest::newRow("es first") << QByteArray("fr-FR, es;q=0.7, en;q=0.5")
                                  << "Email o contraseña incorrectos";
    }
    void repliesFollowAcceptLanguage() {
        QFETCH(QByteArray, language);
        QFETCH(QString, message);
        Standin s;
        // A wrong password is an easy way to get a translated message. The language sits in the
        // sixth field, so the empty token and cookie have to be spelled out.
        const Response r = s.send({"POST",
                                   "/api/v1/auth/login",
                                   "{\"email\":\"ana.demo@ostrel.test\",\"password\":\"x\"}",
                                   {},
                                   {},
                                   language});
        QCOMPARE(r.status, 401);
        QCOMPARE(r.message(), message);
    }

    // An unknown path gives 404, while a known path with the wrong method gives 405 and still
    // explains itself in the body.
    void unknownRoutesAndMethods() {
        Standin s;
        QCOMPARE(s.get("/api/v1/nothing/here").status, 404);
        QCOMPARE(s.get("/api/v1/auth/login").status, 405);
        QVERIFY(!s.get("/api/v1/auth/login").message().isEmpty());
    }

    void accountUpdates_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        // The outer spaces have to be trimmed, and the accented letter has to survive storage and
        // the way back.
        QTest::newRow("rename") << QJsonObject{{"name", "  Ana María "}} << 200;
        QTest::newRow("language") << QJsonObject{{"language", "es"}} << 200;
        // A request that changes nothing is an error, not a silent success.
        QTest::newRow("nothing") << QJsonObject{} << 400;
        QTest::newRow("blank name") << QJsonObject{{"name", "   "}} << 400;
        QTest::newRow("name not text") << QJsonObject{{"name", 7}} << 400;
        // A real language code, but not one the service accepts for an account.
        QTest::newRow("unknown language") << QJsonObject{{"language", "fr"}} << 400;
    }
    void accountUpdates() {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        Standin s;
        const QString token = s.loginAna();
        const Response r = s.put("/api/v1/user/update-user", body, token);
        QCOMPARE(r.status, status);
        // Signs in again to read the account as stored, instead of trusting the reply to the
        // update. After a refused update this must still show the old values.
        const Response login =
            s.post("/api/v1/auth/login", {{"email", kAna}, {"password", kPassword}});
        const QJsonObject user = login.object()["user"].toObject();
        // Expects the trimmed name after a successful rename. A language change or a refused row
        // leaves "Ana".
        QCOMPARE(user["name"].toString(),
                 QString(status == 200 && body.contains("name") ? "Ana María" : "Ana"));
        const QString language = QString(status == 200 && body.contains("language") ? "es" : "en");
        // The sign-in request itself asks for English, so "es" here can only come from the saved
        // account setting.
        QCOMPARE(claimsOf(login.cookie("access_token"))["language"].toString(), language);
    }

    // The last column is a fragment of the expected message. The refused rows separate a wrong
    // current password, a weak new one and a missing one, each with its own text.
    void passwordChange_data() {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("ok") << kPassword << "Changed-pass7" << 200 << "";
        QTest::newRow("wrong current") << "Wrong-pass1"
                                       << "Changed-pass7" << 400 << "Current password is incorrect";
        QTest::newRow("weak new") << kPassword << "short" << 400 << "The password needs";
        QTest::newRow("missing new")
            << kPassword << "" << 400 << "Enter the current and the new password";
    }
    void passwordChange() {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(int, status);
        QFETCH(QString, message);
        Standin s;
        const QString token = s.loginAna();
        const Response r =
            s.put("/api/v1/user/update-password",
                  {{"oldPassword", oldPassword}, {"newPassword", newPassword}}, token);
        QCOMPARE(r.status, status);
        QVERIFY2(r.message().contains(message), qPrintable(r.message()));
        // The password that has to work afterwards: the new one after success, the old one after a
        // refusal. A failed change must not lock the user out.
        const QString working = status == 200 ? newPassword : kPassword;
        QCOMPARE(s.post("/api/v1/auth/login", {{"email", kAna}, {"password", working}}).status,
                 200);
        // The session that changed the password stays valid.
        QCOMPARE(s.get("/api/v1/giveaways/user", token).status, 200);
    }

    // Two accounts are signed in and one is deleted. Its token, password and stored data must go,
    // while the other account stays as it was.
    void deletingTheAccountEndsEverything() {
        Standin s;
        const QString ana = s.loginAna();
        // Lucia needs the code step, so her token is taken from the verify reply and not from the
        // first sign-in.
        const QString lucia = [&] {
            s.post("/api/v1/auth/login", {{"email", kLucia}, {"password", kPassword}});
            const QString code = codeIn(s.lastMail(kLucia));
            return s.post("/api/v1/auth/verify-otp", {{"code", code}, {"email", kLucia}})
                .cookie("access_token");
        }();
        // Makes sure that Ana owns some data beforehand.
        QVERIFY(s.get("/api/v1/analysis-state", ana).result()["total"].toInt() > 0);
        QCOMPARE(s.del("/api/v1/user/delete-active-user", ana).status, 200);
        // The token still has a good signature and time left, as the clock has not moved; it is
        // refused because its account is gone.
        QCOMPARE(s.get("/api/v1/analysis-state", ana).status, 401);
        QCOMPARE(s.post("/api/v1/auth/login", {{"email", kAna}, {"password", kPassword}}).status,
                 401);
        // Lucia's own entry is still there, so the deletion did not reach beyond its owner.
        QCOMPARE(s.get("/api/v1/analysis-state", lucia).result()["total"].toInt(), 1);
        // Searches the raw file, so a leftover of the address in any record would be found, not
        // just in the list of users. The check for Lucia shows that the file was read and not
        // merely empty.
        QVERIFY(!s.stateFile().contains("ana.demo"));
        QVERIFY(s.stateFile().contains("lucia.demo"));
    }
};

// Creates a QCoreApplication, which gives the network code its event loop without needing a
// display.
QTEST_GUILESS_MAIN(StandinAccountsTest)
#include "tst_standin_accounts.moc"
