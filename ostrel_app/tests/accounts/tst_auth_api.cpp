/*
 * Checks the sign-in, external login and scope token clients against a local HTTP server with
 * canned replies. Each test sets the reply for a path, runs the call to its end with awaitTask,
 * then compares the result or exception and, where it matters, the request recorded in
 * m_server.seen. The server is one member shared by the test functions, so its recorded requests
 * carry over from one to the next, and tests that count or index them clear the list first. Two
 * tests are table-driven, their rows coming from the matching _data function.
 */
#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_storage.h"
#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using testsupport::awaitTask;
using testsupport::CannedHttpServer;
using testsupport::CannedReply;

namespace {

// One value per way a call can end, so that a table row can name the expected exception type as
// plain data.
enum class Outcome {
    Ok,
    TwoFactor,
    InvalidCredentials,
    InvalidOtp,
    EmailTaken,
    Pending,
    ApiError,
};

// Runs one call and names what came out of it.
template <typename T> Outcome outcomeOf(QCoro::Task<T> task, QString* detail = nullptr) {
    // Exception types not caught below leave this helper, so an unexpected kind is not mistaken
    // for one of the outcomes. The detail text is written for three outcomes, TwoFactor,
    // InvalidCredentials and ApiError, and stays untouched for the others.
    try {
        awaitTask(std::move(task));
        return Outcome::Ok;
    } catch (const TwoFactorRequiredException& e) {
        if (detail) {
            *detail = e.user.email + (e.user.enabled2FA ? "|2fa" : "");
        }
        return Outcome::TwoFactor;
    } catch (const InvalidCredentialsException& e) {
        if (detail) {
            *detail = e.message;
        }
        return Outcome::InvalidCredentials;
    } catch (const InvalidOtpException&) {
        return Outcome::InvalidOtp;
    } catch (const EmailAlreadyRegisteredException&) {
        return Outcome::EmailTaken;
    } catch (const ExternalLoginPendingException&) {
        return Outcome::Pending;
    } catch (const ostrel::ApiException& e) {
        if (detail) {
            *detail = QString::number(e.statusCode());
        }
        return Outcome::ApiError;
    }
}

const QByteArray kTokens =
    R"({"backendTokens":{"accessToken":"A","refreshToken":"R","expiresIn":60},"user":{"id":"1","email":"e@x.es"}})";

} // namespace

// Lets Outcome travel through a QVariant, which addColumn and QFETCH need. The macro specialises a
// Qt template and therefore has to stand outside any namespace.
Q_DECLARE_METATYPE(Outcome)

class TstAuthApi : public QObject {
    Q_OBJECT

    CannedHttpServer m_server;

private slots:
    void statusMapping_data() {
        // The call column picks the branch in statusMapping(); path must be the exact path that
        // call requests, or the canned reply is not the one it gets. An empty detail means that
        // the text is not compared.
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Outcome>("expected");
        QTest::addColumn<QString>("detail");

        // The reply has an id and a name but no address, so the expected address can come only
        // from the argument passed to signIn.
        QTest::newRow("login 201 without e-mail: typed e-mail, 2FA")
            << "signIn"
            << "/api/v1/auth/login" << 201
            << QByteArray(R"({"result":{"user":{"id":"9","name":"Ana"}}})") << Outcome::TwoFactor
            << "typed@x.es|2fa";
        QTest::newRow("login 403 carries the message")
            << "signIn"
            << "/api/v1/auth/login" << 403 << QByteArray(R"({"message":"Bad password"})")
            << Outcome::InvalidCredentials << "Bad password";
        // With no message in the body, the exception text falls back to the status, here
        // "ApiException(401)".
        QTest::newRow("login 401 without message: text form")
            << "signIn"
            << "/api/v1/auth/login" << 401 << QByteArray("{}") << Outcome::InvalidCredentials
            << "ApiException(401)";
        QTest::newRow("login 500 passes unchanged")
            << "signIn"
            << "/api/v1/auth/login" << 500 << QByteArray("{}") << Outcome::ApiError << "500";
        QTest::newRow("login 200 with tokens")
            << "signIn"
            << "/api/v1/auth/login" << 200 << kTokens << Outcome::Ok << "";
        QTest::newRow("otp 400") << "verifyOtp"
                                 << "/api/v1/auth/verify-otp" << 400
                                 << QByteArray(R"({"message":"bad"})") << Outcome::InvalidOtp << "";
        // Pairs with the row above: 400 means a wrong code, while 429 must stay a plain
        // ApiException so that the caller can still read the status.
        QTest::newRow("otp 429 passes")
            << "verifyOtp"
            << "/api/v1/auth/verify-otp" << 429 << QByteArray("{}") << Outcome::ApiError << "429";
        QTest::newRow("refresh 403") << "refresh"
                                     << "/api/v1/auth/refresh" << 403 << QByteArray("{}")
                                     << Outcome::InvalidCredentials << "ApiException(403)";
        QTest::newRow("register 409")
            << "register"
            << "/api/v1/auth/register" << 409 << QByteArray("{}") << Outcome::EmailTaken << "";
        // The capitals check that the message is matched without regard to case. The next row has
        // the same status with another message and must stay an ApiError, so 400 alone does not
        // decide.
        QTest::newRow("register 400 ALREADY EXISTS")
            << "register"
            << "/api/v1/auth/register" << 400 << QByteArray(R"({"message":"User ALREADY EXISTS"})")
            << Outcome::EmailTaken << "";
        QTest::newRow("register 400 other")
            << "register"
            << "/api/v1/auth/register" << 400 << QByteArray(R"({"message":"weak"})")
            << Outcome::ApiError << "400";
        // The state "st/1" has to be percent-encoded as "st%2F1"; a bare slash would split it into
        // two path segments and miss this reply.
        QTest::newRow("user-logged 404 pending") << "fetchSession"
                                                 << "/api/v1/auth/user-logged/st%2F1" << 404
                                                 << QByteArray("{}") << Outcome::Pending << "";
        QTest::newRow("user-logged 502 verify client not found")
            << "fetchSession"
            << "/api/v1/auth/user-logged/st%2F1" << 502
            << QByteArray(R"({"message":"Verify Client NOT FOUND"})") << Outcome::Pending << "";
        // Success without tokens still means that the user has not finished, so it is reported
        // like the 404 above and not as Ok.
        QTest::newRow("user-logged 2xx without tokens pending")
            << "fetchSession"
            << "/api/v1/auth/user-logged/st%2F1" << 200 << QByteArray("{}") << Outcome::Pending
            << "";
        QTest::newRow("user-logged 401 passes") << "fetchSession"
                                                << "/api/v1/auth/user-logged/st%2F1" << 401
                                                << QByteArray("{}") << Outcome::ApiError << "401";
    }

    void statusMapping() {
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Outcome, expected);
        QFETCH(QString, detail);

        // Several rows use the same path with different statuses, so the reply is set anew for
        // each row before the call.
        m_server.answer(path, CannedReply{status, body, {}});
        AuthApi api(QStringLiteral("es"), m_server.baseUrl());
        ExternalLoginApi external(m_server.baseUrl());
        QString seenDetail;
        // A call name that matches no branch leaves this at Ok, so a new name in the table needs
        // its own branch below.
        Outcome outcome = Outcome::Ok;
        if (call == "signIn") {
            outcome = outcomeOf(api.signIn("typed@x.es", "pw"), &seenDetail);
        } else if (call == "verifyOtp") {
            outcome = outcomeOf(api.verifyOtp("123456", "e@x.es"), &seenDetail);
        } else if (call == "refresh") {
            outcome = outcomeOf(api.refreshTokens("R0"), &seenDetail);
        } else if (call == "register") {
            outcome =
                outcomeOf(api.registerAccount(QDate(2000, 1, 2), "e@x.es", "N", "pw", "pw", "S"),
                          &seenDetail);
        } else if (call == "fetchSession") {
            outcome = outcomeOf(external.fetchSession("st/1"), &seenDetail);
        }
        QCOMPARE(outcome, expected);
        if (!detail.isEmpty()) {
            QCOMPARE(seenDetail, detail);
        }
    }

    void requestsCarryTheRightBodiesAndCredentials() {
        // Earlier tests have already filled the list; the count of 3 and the indexes below hold
        // only from an empty one.
        m_server.seen.clear();
        m_server.answer("/api/v1/auth/refresh", CannedReply{200, kTokens, {}});
        m_server.answer("/api/v1/auth/register",
                        CannedReply{201, R"({"result":{"user":{"id":5}}})", {}});
        AuthApi api(QStringLiteral("en"), m_server.baseUrl());
        awaitTask(api.refreshTokens("REFRESH-1"));
        const auto user =
            awaitTask(api.registerAccount(QDate(2001, 2, 3), "e@x.es", "N", "p1", "p1", "S"));
        // The server sent the id as the number 5; the user object must carry it as text.
        QCOMPARE(user.id, QString("5"));
        // Changed on the live object to show that the next request picks up the new language
        // without a new AuthApi.
        api.setLanguageCode(QStringLiteral("es"));
        awaitTask(api.refreshTokens("REFRESH-2"));

        QCOMPARE(m_server.seen.size(), 3);
        const auto& refresh = m_server.seen[0];
        QCOMPARE(refresh.header("Cookie"), QByteArray("refresh_token=REFRESH-1"));
        // The refresh token travels in the cookie alone; no access token goes along with it.
        QVERIFY(refresh.header("Authorization").isEmpty());
        QCOMPARE(refresh.body, QByteArray("{}"));
        const auto& reg = m_server.seen[1];
        // Compares raw bytes, so the order of the JSON fields counts too. The birthdate value lies
        // between the two checked halves and is not compared.
        QVERIFY(reg.body.startsWith(R"({"email":"e@x.es","name":"N","surname":"S","birthdate":")"));
        QVERIFY(reg.body.endsWith(R"(","password":"p1","repeatPassword":"p1"})"));
        QCOMPARE(m_server.seen[2].header("Accept-Language"), QByteArray("es"));
    }

    void externalLoginUrl() {
        m_server.seen.clear();
        // The slashes are escaped as "\/" in the JSON, and the address must come out with plain
        // ones.
        m_server.answer(
            "/api/v1/auth/external-login-url",
            CannedReply{
                200, "{\"result\":{\"loginUrl\":\"https:\\/\\/idp\\/x\",\"state\":\"s1\"}}", {}});
        ExternalLoginApi external(m_server.baseUrl());
        const auto start = awaitTask(external.requestLoginUrl(ExternalLoginType::microsoft));
        QCOMPARE(start.url, QString("https://idp/x"));
        QCOMPARE(start.state, QString("s1"));
        QCOMPARE(m_server.seen.last().query,
                 QString("clientType=client&externalLoginType=microsoft"));

        // The same path now answers without a result object. Status 200 is not enough: without a
        // login address the call has to throw.
        m_server.answer("/api/v1/auth/external-login-url", CannedReply{200, R"({"url":""})", {}});
        QVERIFY_THROWS_EXCEPTION(ExternalLoginUnavailableException,
                                 awaitTask(external.requestLoginUrl(ExternalLoginType::apple)));
        QCOMPARE(externalLoginTypeByWireName("apple"), std::optional(ExternalLoginType::apple));
        // Wire names are case-sensitive, and an unknown one gives an empty optional.
        QVERIFY(!externalLoginTypeByWireName("Apple"));
    }

    void scopeTokens_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("setCookie");
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("expiresAtSecs"); // 0: none; -1: about Max-Age from now

        // {"exp":2000000000}
        const QString jwt = "h." +
                            QString::fromLatin1(QByteArray(R"({"exp":2000000000})")
                                                    .toBase64(QByteArray::Base64UrlEncoding |
                                                              QByteArray::OmitTrailingEquals)) +
                            ".s";
        // The body holds no token, so it must come from the cookie. Max-Age counts from the time
        // of the reply, hence -1 and not a fixed expiry.
        QTest::newRow("cookie with Max-Age wins")
            << QByteArray("{}") << QByteArray("scope_token=ST; Max-Age=600; HttpOnly") << "ST"
            << qint64(-1);
        // The expiry sits in the middle part of the token; "h" and "s" merely fill the places of
        // header and signature.
        QTest::newRow("result text with JWT expiry") << ("{\"result\":\"" + jwt.toLatin1() + "\"}")
                                                     << QByteArray() << jwt << qint64(2000000000);
        QTest::newRow("opaque token, no expiry")
            << QByteArray(R"({"result":"opaque"})") << QByteArray() << "opaque" << qint64(0);
    }

    void scopeTokens() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, setCookie);
        QFETCH(QString, token);
        QFETCH(qint64, expiresAtSecs);
        CannedReply reply{200, body, {}};
        // Rows without a cookie must send no Set-Cookie header at all, so that the token has to be
        // found in the body.
        if (!setCookie.isEmpty()) {
            reply.headers.append({"Set-Cookie", setCookie});
        }
        m_server.answer("/api/v1/auth/scoped-token/refresh", reply);
        const auto api = ScopedTokenApi::forRefresh("OLD", m_server.baseUrl());
        const auto issued = awaitTask(api->refresh());
        QCOMPARE(issued.token, token);
        QCOMPARE(m_server.seen.last().header("Cookie"), QByteArray("scope_token=OLD"));
        if (expiresAtSecs == 0) {
            QVERIFY(!issued.expiresAt);
        } else if (expiresAtSecs < 0) {
            QVERIFY(issued.expiresAt);
            // Leaves a minute for slow runs: if 2 seconds pass, secsTo gives 598, and the
            // difference of 2 is well below 60.
            QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(*issued.expiresAt) - 600) < 60);
        } else {
            QCOMPARE(issued.expiresAt->toSecsSinceEpoch(), expiresAtSecs);
        }
    }

    void scopeTokenMissing() {
        m_server.answer("/api/v1/auth/scoped-token/create/ANALYSIS", CannedReply{200, "{}", {}});
        // Creating a scope token takes a client with the user's access token, whereas a refresh
        // needs just the old scope token.
        ScopedTokenApi api(std::make_shared<ostrel::ApiClient>(
            ostrel::ApiClientOptions{.accessToken = QString("A"), .baseUrl = m_server.baseUrl()}));
        try {
            awaitTask(api.create());
            // Reached only if create() returns normally; QFAIL then records the failure and leaves
            // the test.
            QFAIL("expected a format error");
        } catch (const AuthFormatException& e) {
            QCOMPARE(e.message(),
                     QString("POST /auth/scoped-token/create answered without scope_token"));
        }
    }

    void provisionerReusesAValidToken() {
        QTemporaryDir dir;
        // An ini file in the temporary directory keeps the user's real settings out of the test.
        // It is declared before the store that takes its address, so it is destroyed after it.
        QSettings prefs(dir.filePath("p.ini"), QSettings::IniFormat);
        // No secret service here: the preferences fallback stands in for the keyring.
        auto secure = std::make_shared<KeychainSecureStore>("ostrel-test-none",
                                                            std::chrono::milliseconds(2000));
        // Points D-Bus at a socket that does not exist, so no keyring can answer. It has to be set
        // before the first store access below, and it stays set for the rest of the process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        auto store =
            std::make_shared<DeviceTokenStore>(std::make_shared<SafeSecureStorage>(secure, &prefs));
        m_server.seen.clear();
        m_server.answer("/api/v1/auth/scoped-token/create/ANALYSIS",
                        CannedReply{200, R"({"result":"opaque-1"})", {}});
        auto api = std::make_shared<ScopedTokenApi>(std::make_shared<ostrel::ApiClient>(
            ostrel::ApiClientOptions{.accessToken = QString("A"), .baseUrl = m_server.baseUrl()}));
        DeviceTokenProvisioner provisioner(store, api, "u1", "host-1");

        awaitTask(provisioner.sync(true));
        awaitTask(provisioner.sync(true)); // no expiry: reused indefinitely
        // Two syncs but one request: the second found the stored token and did not ask the server
        // again.
        QCOMPARE(m_server.seen.size(), 1);
        QCOMPARE(awaitTask(store->read())->scopeToken, QString("opaque-1"));

        // Same user and same store, but another host name: the token stored for host-1 must not be
        // reused, which brings the count to 2.
        DeviceTokenProvisioner otherDevice(store, api, "u1", "host-2");
        awaitTask(otherDevice.sync(true));
        QCOMPARE(m_server.seen.size(), 2);

        // Passing false withdraws the token: the store must be empty afterwards.
        awaitTask(otherDevice.sync(false));
        QVERIFY(!awaitTask(store->read()));
    }
};

// Runs the tests under a QCoreApplication, which gives the awaited network calls an event loop
// without needing a display.
QTEST_GUILESS_MAIN(TstAuthApi)
#include "tst_auth_api.moc"
