// The account's language follows the app's: pushed once per difference, never pulled.

#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/settings/backend_language_sync.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"
#include "testsupport/standin_app.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using testsupport::awaitTask;
using testsupport::CannedHttpServer;
using testsupport::CannedReply;

namespace {

// Joins three parts with dots, and only the middle one varies. The payload is raw bytes so that
// tests can also pass text that is not JSON, and it is encoded as base64url without the trailing
// `=`, as JWTs are.
QString tokenWithPayload(const QByteArray& payload) {
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.%1.c2ln")
        .arg(QString::fromLatin1(
            payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
}

QString tokenWithLanguage(const QString& language) {
    return tokenWithPayload(
        QJsonDocument(QJsonObject{{"sub", "u7"}, {"language", language}}).toJson());
}

// Serves as the answer to both login and refresh. The user and refresh token stay the same, so the
// access token alone decides which language the session claims.
QByteArray sessionReply(const QString& accessToken) {
    return QJsonDocument(QJsonObject{{"accessToken", accessToken},
                                     {"refreshToken", "R1"},
                                     {"user", QJsonObject{{"id", "u7"}, {"name", "Ana"}}}})
        .toJson();
}

} // namespace

class TstBackendLanguageSync : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The app's container against `base`, showing `language`.
    static std::unique_ptr<ProviderContainer>
    makeContainer(const QString& base, const QString& language, const QString& prefsPath) {
        auto container = testsupport::appContainerFor(
            base, std::make_shared<QSettings>(prefsPath, QSettings::IniFormat),
            std::make_shared<QtTimerSource>());
        // Done before anyone listens to the sync provider, so this first choice is the starting
        // state of the test and not a change during it.
        container->notifier(localeNotifierProvider).set(QLocale(language));
        return container;
    }

    // Gives method and body of each update request in order of arrival, such as `PUT
    // {"language":"en"}`. Requests to other paths are skipped.
    static QList<QByteArray> updates(const CannedHttpServer& server) {
        QList<QByteArray> out;
        for (const auto& request : server.seen) {
            if (request.path == "/api/v1/user/update-user") {
                out << request.method + " " + request.body;
            }
        }
        return out;
    }
    static int refreshes(const CannedHttpServer& server) {
        int n = 0;
        for (const auto& request : server.seen) {
            n += request.path == "/api/v1/auth/refresh" ? 1 : 0;
        }
        return n;
    }

private slots:
    void jwtLanguage_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected"); // null: no claim

        QTest::newRow("claim") << tokenWithLanguage("es") << "es";
        // The payload is 23 bytes long, two more than a multiple of three, so its 31 base64
        // characters lack one `=`. The reader has to accept that.
        QTest::newRow("payload needing padding")
            << tokenWithPayload(R"({"language":"en","x":1})") << "en";
        QTest::newRow("two parts") << "a.b" << QString();
        // The second part holds a valid "es" claim, yet the extra part alone must make the token
        // unreadable.
        QTest::newRow("four parts") << tokenWithLanguage("es") + ".x" << QString();
        QTest::newRow("not base64") << "a.*&^.c" << QString();
        QTest::newRow("not JSON") << tokenWithPayload("language=es") << QString();
        QTest::newRow("array") << tokenWithPayload(R"(["es"])") << QString();
        // A claim of the wrong type counts as no claim and is not converted to text.
        QTest::newRow("number claim") << tokenWithPayload(R"({"language":3})") << QString();
        QTest::newRow("no claim") << tokenWithPayload(R"({"sub":"u7"})") << QString();
    }
    void jwtLanguage() {
        QFETCH(QString, token);
        QFETCH(QString, expected);
        // The leading `::` picks the free function, which this slot of the same name would
        // otherwise hide.
        const auto claim = ::jwtLanguage(token);
        QCOMPARE(claim.has_value(), !expected.isNull());
        if (claim) {
            QCOMPARE(*claim, expected);
        }
    }

    // Signing in with a token whose claim differs from the language shown pushes the app's
    // language once and refreshes once; a matching or unreadable claim sends nothing.
    void pushesOnlyADifference_data() {
        QTest::addColumn<QString>("signInToken");
        QTest::addColumn<QString>("appLanguage");
        QTest::addColumn<bool>("pushed");

        QTest::newRow("token es, app en") << tokenWithLanguage("es") << "en" << true;
        QTest::newRow("token en, app es") << tokenWithLanguage("en") << "es" << true;
        QTest::newRow("same language") << tokenWithLanguage("en") << "en" << false;
        QTest::newRow("opaque token") << "opaque-token"
                                      << "en" << false;
    }
    void pushesOnlyADifference() {
        QFETCH(QString, signInToken);
        QFETCH(QString, appLanguage);
        QFETCH(bool, pushed);

        CannedHttpServer server;
        server.answer("/api/v1/auth/login", CannedReply{200, sessionReply(signInToken), {}});
        // The refreshed token already claims the app's language, so once the push and the refresh
        // are done, claim and app agree and no difference is left to send.
        server.answer("/api/v1/auth/refresh",
                      CannedReply{200, sessionReply(tokenWithLanguage(appLanguage)), {}});
        server.answer("/api/v1/user/update-user", CannedReply{200, "{}", {}});
        // The data tag names the preferences file, so no row sees a language stored by another.
        auto container =
            makeContainer(server.baseUrl(), appLanguage, m_dir.filePath(QTest::currentDataTag()));
        // Nothing else in this test listens to the sync provider, so the subscription is held in a
        // local until the test ends.
        auto keep = container->listen(
            backendLanguageSyncProvider, [](bool) {}, true);
        // Lets the initial authentication state settle, so that the login below does not overlap
        // with it.
        QTRY_VERIFY(!container->notifier(authProvider).isLoading());
        QVERIFY(updates(server).isEmpty()); // signed out: nothing

        // Waits for the login only. The push and the refresh may still be under way afterwards,
        // hence the polling below.
        awaitTask(container->notifier(authProvider).login("ana@x.es", "pw"));
        if (pushed) {
            // The refreshed session carries the app's language.
            const auto claim = [&] {
                // `in` points into this copy, so the copy has to stay alive until the claim has
                // been read. Any state other than logged in gives nullopt, which lets the polling
                // go on.
                const AuthState state = container->read(authProvider);
                const auto* in = std::get_if<AuthLoggedIn>(&state);
                return in ? ::jwtLanguage(in->accessToken) : std::nullopt;
            };
            QTRY_COMPARE(claim(), std::optional<QString>(appLanguage));
            const QList<QByteArray> sent = updates(server);
            QCOMPARE(sent.size(), 1);
            QVERIFY(sent.first().startsWith("PUT "));
            // mid(4) drops the four characters of "PUT ". Comparing parsed objects keeps the check
            // independent of the whitespace in the body.
            QCOMPARE(QJsonDocument::fromJson(sent.first().mid(4)).object(),
                     (QJsonObject{{"language", appLanguage}}));
        }
        // The absence of a request cannot be polled for, so a fixed pause gives an unwanted one
        // time to arrive. For the rows that push nothing it is the only wait after login.
        QTest::qWait(50);
        QCOMPARE(updates(server).size(), pushed ? 1 : 0);
        QCOMPARE(refreshes(server), pushed ? 1 : 0);
    }

    // A failed update is only logged and not retried; the next language change tries again.
    void failureWaitsForTheNextChange() {
        CannedHttpServer server;
        server.answer("/api/v1/auth/login",
                      CannedReply{200, sessionReply(tokenWithLanguage("es")), {}});
        server.answer("/api/v1/user/update-user", CannedReply{500, R"({"message":"down"})", {}});
        auto container = makeContainer(server.baseUrl(), "en", m_dir.filePath("failure"));
        auto keep = container->listen(
            backendLanguageSyncProvider, [](bool) {}, true);
        QTRY_VERIFY(!container->notifier(authProvider).isLoading());

        // Has to be set before the warning is logged. It covers one message and fails the test if
        // that message never comes, so the second attempt below needs its own call.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[backendLanguageSync\\] failed: "));
        awaitTask(container->notifier(authProvider).login("ana@x.es", "pw"));
        QTRY_COMPARE(updates(server).size(), 1);
        QTest::qWait(50);
        QCOMPARE(updates(server).size(), 1);
        // Without a refresh the session keeps its "es" token, so the app's "en" still differs from
        // it.
        QCOMPARE(refreshes(server), 0);
        // The failed update does not turn the app back to the account's language.
        QCOMPARE(container->read(appLanguageCodeProvider), QString("en"));

        // Back to the token's language: in step, nothing to send; away again: a new attempt.
        container->notifier(localeNotifierProvider).set(QLocale("es"));
        QTest::qWait(50);
        QCOMPARE(updates(server).size(), 1);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[backendLanguageSync\\] failed: "));
        container->notifier(localeNotifierProvider).set(QLocale("en"));
        // The count goes from 1 to 2 because "en" again differs from the unchanged "es" claim.
        QTRY_COMPARE(updates(server).size(), 2);
    }
};

// No window or QML is involved, so a core application is enough; its event loop serves the sockets
// and timers.
QTEST_GUILESS_MAIN(TstBackendLanguageSync)
#include "tst_backend_language_sync.moc"
