/*
 * Checks how authentication replies, user records, tokens and stored credentials are read from
 * JSON and written back, without a network or a store. Two of the tests are table-driven: a _data
 * slot fills the rows and Qt Test runs the slot of the same name once per row. Times are measured
 * against the fixed kNow, so no result depends on the day of the run. Malformed input is expected
 * to surface as AuthFormatException.
 */
#include "ostrel_app/features/auth/auth_models.h"

#include <QTest>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
using Headers = QMap<QString, QString>;

// The alias matters here: the commas of a bare QMap<QString, QString> would split the macro's
// argument. The declaration lets Headers be a test data column.
Q_DECLARE_METATYPE(Headers)

namespace {
const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
}

class TstAuthModels : public QObject {
    Q_OBJECT

private slots:
    void loginResponse_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<int>("expiresInSeconds"); // -1: no expiry
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("email");

        // The numeric id 7 has to come out as the text "7", and expiresIn counts seconds from
        // kNow, so 3600 means 13:00.
        QTest::newRow("result wraps backendTokens and user")
            << R"({"result":{"backendTokens":{"accessToken":"A","refreshToken":"R","expiresIn":3600},
                  "user":{"id":7,"email":"p@x.es"}}})"
            << Headers{} << "A"
            << "R" << 3600 << "7"
            << "p@x.es";
        QTest::newRow("snake case tokens in the body, user is the body")
            << R"({"id":"u1","access_token":"A","refres_token":"R","expires_at":"2026-03-01T13:00:00Z"})"
            << Headers{} << "A"
            << "R" << 3600 << "u1"
            << "";
        // Both cookies arrive in one header value, separated by a comma. Max-Age=900 sits on the
        // access token's cookie and sets the expiry to kNow plus 900 s.
        QTest::newRow("tokens from set-cookie with Max-Age")
            << R"({"user":{"id":"u2"}})"
            << Headers{{"set-cookie",
                        "access_token=AC; Max-Age=900; Path=/, refresh_token=RC; HttpOnly"}}
            << "AC"
            << "RC" << 900 << "u2"
            << "";
        // The sources are merged per field: the access token comes from the body and the refresh
        // token from a header. With no user in the body, the id and email are empty rather than an
        // error.
        QTest::newRow("headers fill what the body lacks")
            << R"({"backend_tokens":{"accessToken":"A"}})" << Headers{{"x-refresh-token", "HR"}}
            << "A"
            << "HR" << -1 << ""
            << "";
        // The "Bearer " prefix has to be stripped, leaving BA.
        QTest::newRow("bearer authorization header")
            << R"({})" << Headers{{"authorization", "Bearer BA"}, {"refresh-token", "R2"}} << "BA"
            << "R2" << -1 << ""
            << "";
    }

    void loginResponse() {
        QFETCH(QString, body);
        QFETCH(Headers, headers);
        QFETCH(QString, access);
        QFETCH(QString, refresh);
        QFETCH(int, expiresInSeconds);
        QFETCH(QString, userId);
        QFETCH(QString, email);

        const auto response =
            LoginResponse::fromJson(Json::parse(body.toStdString()), headers, kNow);
        QCOMPARE(response.tokens.accessToken, access);
        QCOMPARE(response.tokens.refreshToken, refresh);
        if (expiresInSeconds < 0) {
            QVERIFY(!response.tokens.expiresAt);
        } else {
            QVERIFY(response.tokens.expiresAt);
            QCOMPARE(response.tokens.expiresAt->toSecsSinceEpoch(),
                     kNow.addSecs(expiresInSeconds).toSecsSinceEpoch());
        }
        QCOMPARE(response.user.id, userId);
        QCOMPARE(response.user.email, email);
        QCOMPARE(response.user.name, QString());
        QCOMPARE(response.user.enabled2FA, false);
    }

    // A reply with no token in either the body or the headers must throw. The message ends with
    // the header names only, not their values, in the sorted order in which QMap keeps its keys.
    void loginResponseWithoutTokensNamesTheHeaders() {
        try {
            LoginResponse::fromJson(Json::parse(R"({"user":{"id":1}})"),
                                    Headers{{"content-type", "application/json"}, {"x-a", "1"}},
                                    kNow);
            QFAIL("expected a format error");
        } catch (const AuthFormatException& e) {
            QVERIFY(e.message().startsWith("El backend devolvió 201 OK"));
            QVERIFY(e.message().endsWith("Cabeceras recibidas: content-type, x-a"));
        }
    }

    void externalProvider_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected"); // null: none

        QTest::newRow("trimmed and lower-cased") << R"({"externalProvider":"  Google "})"
                                                 << "google";
        // A provider named "password" means a local account and ends the search, so isExternal is
        // not consulted even though it is true.
        QTest::newRow("local name wins over the flag")
            << R"({"provider":"password","isExternal":true})" << QString();
        // "  " is empty once trimmed, so the search moves on to the next key instead of returning
        // an empty name.
        QTest::newRow("blank key is skipped")
            << R"({"externalProvider":"  ","auth_provider":"Apple"})"
            << "apple";
        QTest::newRow("flag only") << R"({"is_external":true})"
                                   << "external";
        QTest::newRow("non-string skipped, false flag")
            << R"({"provider":5,"isExternal":false})" << QString();
    }

    void externalProvider() {
        QFETCH(QString, user);
        QFETCH(QString, expected);
        const auto provider = parseExternalProvider(Json::parse(user.toStdString()));
        // A null expected text stands for "no provider". An empty but non-null text would demand a
        // value, so rows must use QString() for none.
        QCOMPARE(provider.has_value(), !expected.isNull());
        if (provider) {
            QCOMPARE(*provider, expected);
        }
    }

    void userReadingAndWriting() {
        const auto user = AuthUser::fromJson(Json::parse(
            R"({"id":"9","fullName":"Ana","email":"a@x.es","enabled_2fa":true,"hasFinishedSurvey":null,
                "external_login_type":"Microsoft"})"));
        QCOMPARE(user.name, QString("Ana"));
        QVERIFY(user.enabled2FA);
        QVERIFY(!user.hasFinishedSurvey);
        // The comparison is on the exact text, so key order and spacing count. The null survey
        // flag is written as false, and fullName and external_login_type come back under their
        // canonical keys.
        QCOMPARE(user.toJsonText(),
                 QString(R"({"id":"9","name":"Ana","email":"a@x.es","enabled2FA":true,)"
                         R"("hasFinishedSurvey":false,"externalProvider":"microsoft"})"));
        // Clearing the provider and then inheriting from the original user must bring it back; a
        // refresh whose reply lacks the provider depends on this.
        QCOMPARE(
            user.withExternalProvider(std::nullopt).inheritExternalProvider(user).externalProvider,
            user.externalProvider);

        // A missing or null field is tolerated, but one that is present with the wrong type is
        // rejected.
        QVERIFY_THROWS_EXCEPTION(AuthFormatException,
                                 AuthUser::fromJson(Json::parse(R"({"email":3})")));
        QVERIFY_THROWS_EXCEPTION(AuthFormatException,
                                 AuthUser::fromJson(Json::parse(R"({"enabled2FA":"yes"})")));
    }

    void expiryMargins() {
        // Session tokens count as expired a little early: with 20 s left they are expired, with 31
        // s left they are not, and without an expiry they never are.
        const AuthTokens tokens{"a", "r", kNow.addSecs(20)};
        QVERIFY(tokens.isExpired(kNow));
        QVERIFY(!AuthTokens({"a", "r", kNow.addSecs(31)}).isExpired(kNow));
        QVERIFY(!AuthTokens({"a", "r", std::nullopt}).isExpired(kNow));
        const DeviceToken device{"s", "u", "d", kNow.addSecs(20)};
        // Device tokens get no such margin: the same 20 s are still valid at kNow and expired only
        // once they have passed.
        QVERIFY(!device.isExpired(kNow));
        QVERIFY(device.isExpired(kNow.addSecs(21)));
    }

    void credentialText() {
        // The umlaut and the quote check that encoding and JSON escaping survive the round trip.
        const StoredCredential credential{"e@x.es", "pä\"ss"};
        const auto back = StoredCredential::fromJsonText(credential.toJsonText());
        QCOMPARE(back.email, credential.email);
        QCOMPARE(back.password, credential.password);
        // A wrong type and text that is not JSON at all must give the same exception, so callers
        // need to handle only one.
        QVERIFY_THROWS_EXCEPTION(AuthFormatException,
                                 StoredCredential::fromJsonText("{\"email\":1}"));
        QVERIFY_THROWS_EXCEPTION(AuthFormatException, StoredCredential::fromJsonText("not json"));
    }
};

QTEST_GUILESS_MAIN(TstAuthModels)
#include "tst_auth_models.moc"
