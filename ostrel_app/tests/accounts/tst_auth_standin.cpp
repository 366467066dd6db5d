// The authentication calls against the real stand-in service, started as its own process.

#include "ostrel_app/features/auth/auth_api.h"
#include "testsupport/await_task.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using testsupport::awaitTask;

namespace {
// The service is expected to hold both accounts from the start, with the same password. kPlain
// signs in directly, while kTwoFactor is asked for a one-time code.
const QString kPassword = QStringLiteral("Ostrel-demo1");
const QString kPlain = QStringLiteral("ana.demo@ostrel.test");
const QString kTwoFactor = QStringLiteral("lucia.demo@ostrel.test");
} // namespace

// The tests share one service process: initTestCase starts it and fills m_origin, on which base()
// and the URLs in the tests depend. What one test changes in the service is there for the next, so
// a new test should not alter the two demo accounts.
class TstAuthStandin : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    // Declared after m_data and so destroyed first: QProcess ends a process that is still running
    // before the temporary directory is removed.
    QProcess m_service;
    QString m_origin; // http://127.0.0.1:PORT
    QNetworkAccessManager m_http;

    QString base() const { return m_origin + QStringLiteral("/api/v1"); }

    // Sends a GET, or a form POST when form is not empty, and blocks for up to 10 s. Network and
    // HTTP errors are not reported, and a time-out returns whatever has arrived, possibly nothing,
    // so callers must check the content.
    QByteArray fetch(const QString& url, const QByteArray& form = {}) {
        QNetworkRequest request{QUrl(url)};
        QNetworkReply* reply = nullptr;
        if (form.isEmpty()) {
            reply = m_http.get(request);
        } else {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              "application/x-www-form-urlencoded");
            reply = m_http.post(request, form);
        }
        // Creating the spy after the request is sent is fine, since finished is delivered from the
        // event loop, which first runs in wait().
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(10000);
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }

private slots:
    void initTestCase() {
        // The directory of the program comes from the environment, so OSTREL_BIN_DIR must be set
        // for this test.
        const QString program = qEnvironmentVariable("OSTREL_BIN_DIR") + "/ostrel_standin";
        // Port 0 leaves the choice of a free port to the system, so the address has to be learned
        // from the program's output.
        m_service.start(program, {"--port", "0", "--data", m_data.path(), "--reset"});
        QVERIFY2(m_service.waitForStarted(10000), qPrintable(program));
        QTRY_VERIFY_WITH_TIMEOUT(m_service.canReadLine(), 20000);
        const QString first = QString::fromUtf8(m_service.readLine()).trimmed();
        const auto match = QRegularExpression("listening on (http://\\S+)").match(first);
        QVERIFY2(match.hasMatch(), qPrintable(first));
        m_origin = match.captured(1);
    }

    void cleanupTestCase() {
        m_service.terminate();
        m_service.waitForFinished(5000);
    }

    // The first sign-in must stop with an exception that carries the user, and it makes the
    // service send a code. The test picks that code out of the service's outbox, as a user would
    // from their mail.
    void twoFactorSignIn() {
        AuthApi api(QStringLiteral("es"), base());
        try {
            awaitTask(api.signIn(kTwoFactor, kPassword));
            QFAIL("a one-time code was expected");
        } catch (const TwoFactorRequiredException& e) {
            QCOMPARE(e.user.email, kTwoFactor);
        }
        const QByteArray outbox = fetch(m_origin + "/dev/outbox?to=" + kTwoFactor);
        // The word boundaries keep six digits inside a longer number from being taken for a code.
        const auto codes =
            QRegularExpression("\\b(\\d{6})\\b").globalMatch(QString::fromUtf8(outbox));
        QString code;
        for (auto it = codes; it.hasNext();) {
            code = it.next().captured(1); // newest last
        }
        QVERIFY2(!code.isEmpty(), outbox.constData());
        // A wrong code is tried first; it must not use up the real one, which has to work right
        // afterwards.
        QVERIFY_THROWS_EXCEPTION(InvalidOtpException,
                                 awaitTask(api.verifyOtp("000000", kTwoFactor)));
        const LoginResponse session = awaitTask(api.verifyOtp(code, kTwoFactor));
        QVERIFY(!session.tokens.accessToken.isEmpty());
        QVERIFY(!session.tokens.refreshToken.isEmpty());
        const LoginResponse refreshed = awaitTask(api.refreshTokens(session.tokens.refreshToken));
        QVERIFY(!refreshed.tokens.accessToken.isEmpty());
    }

    void rejectedCredentialsAndTakenEmail() {
        AuthApi api(QStringLiteral("en"), base());
        QVERIFY_THROWS_EXCEPTION(InvalidCredentialsException,
                                 awaitTask(api.signIn(kPlain, "not-the-password")));
        QVERIFY_THROWS_EXCEPTION(
            EmailAlreadyRegisteredException,
            awaitTask(api.registerAccount(QDate(1990, 5, 6), kPlain, "Ana", "Xy-secret-9a",
                                          "Xy-secret-9a", "Demo")));
    }

    // The state value returned with the URL links the steps: fetching the session with it is
    // "pending" until the sign-in is confirmed, and then succeeds with the same value.
    void externalSignInPendingThenConfirmed() {
        ExternalLoginApi external(base());
        const ExternalLoginStart start =
            awaitTask(external.requestLoginUrl(ExternalLoginType::google));
        QVERIFY(start.url.startsWith(m_origin));
        QVERIFY_THROWS_EXCEPTION(ExternalLoginPendingException,
                                 awaitTask(external.fetchSession(start.state)));
        QUrlQuery form;
        form.addQueryItem("state", start.state);
        // Plays the part of the browser by confirming the sign-in directly. The reply is ignored,
        // because the fetch below shows whether it worked.
        fetch(m_origin + "/standin/external-login", form.toString(QUrl::FullyEncoded).toUtf8());
        const LoginResponse session = awaitTask(external.fetchSession(start.state));
        QVERIFY(!session.tokens.accessToken.isEmpty());
    }

    void scopeTokenForAnAnalysis() {
        AuthApi api(QStringLiteral("en"), base());
        const LoginResponse session = awaitTask(api.signIn(kPlain, kPassword));
        ScopedTokenApi scoped(std::make_shared<ostrel::ApiClient>(ostrel::ApiClientOptions{
            .accessToken = session.tokens.accessToken, .baseUrl = base()}));
        const IssuedScopeToken issued = awaitTask(scoped.create());
        QVERIFY(!issued.token.isEmpty());
        // Checked before the dereference on the next line. The expiry is compared with the real
        // clock, because the service runs as a separate process.
        QVERIFY(issued.expiresAt);
        QVERIFY(*issued.expiresAt > QDateTime::currentDateTimeUtc());
        // The renewal client is built from the scope token alone, without the session's access
        // token, so a scope token must be enough to renew itself.
        const auto renewed = ScopedTokenApi::forRefresh(issued.token, base());
        QVERIFY(!awaitTask(renewed->refresh()).token.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstAuthStandin)
#include "tst_auth_standin.moc"
