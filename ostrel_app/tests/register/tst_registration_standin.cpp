// Registration and password recovery against the real stand-in service (its own process).

#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/register/forgot_password_notifier.h"
#include "ostrel_app/features/register/register_form_notifier.h"
#include "testsupport/await_task.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using testsupport::awaitTask;

namespace {

// Unusual enough that a match in a log line can only come from a form filled by values().
// cleanupTestCase searches all captured output for it.
const QString kPassword = QStringLiteral("Zq-unusual-Pass9");

// Every message the process logs while a test runs.
QStringList g_logged;
// The handler that was active before capture. capture passes messages on to it, and
// cleanupTestCase installs it again.
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    g_logged << message;
    if (g_previous) {
        g_previous(type, context, message);
    }
}

} // namespace

// Both tests share one service process and one container, so accounts and form state left by one
// are still there for the next. m_data is declared before m_service and therefore destroyed after
// it, which keeps the data directory on disk while the process may still use it.
class TstRegistrationStandin : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    QProcess m_service;
    QString m_origin; // http://127.0.0.1:PORT
    QNetworkAccessManager m_http;
    std::unique_ptr<ProviderContainer> m_container;

    // Blocks on a GET to the service root, not to /api/v1, and returns the body as text. After an
    // error or a timeout that text is whatever arrived, possibly nothing, and the caller's search
    // for a link then fails.
    QString outbox(const QString& to) {
        QNetworkReply* reply = m_http.get(QNetworkRequest(QUrl(m_origin + "/dev/outbox?to=" + to)));
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(10000);
        const QString body = QString::fromUtf8(reply->readAll());
        reply->deleteLater();
        return body;
    }

    RegisterFormValues values(const QString& email) const {
        RegisterFormValues v;
        v.firstName = QStringLiteral(" Nuria ");
        v.lastName = QStringLiteral("Peña");
        v.email = email;
        // Counted back from today, so the applicant is thirty whenever the test runs.
        v.birthDate = QDate::currentDate().addYears(-30);
        v.password = v.repeatPassword = kPassword;
        v.privacyAccepted = v.cookiesAccepted = v.termsAccepted = v.ageConfirmed = true;
        return v;
    }

private slots:
    void initTestCase() {
        g_previous = qInstallMessageHandler(capture);
        const QString program = qEnvironmentVariable("OSTREL_BIN_DIR") + "/ostrel_standin";
        // Folds standard error into standard output, so the password check in cleanupTestCase
        // covers both.
        m_service.setProcessChannelMode(QProcess::MergedChannels);
        m_service.start(program, {"--port", "0", "--data", m_data.path(), "--reset"});
        QVERIFY2(m_service.waitForStarted(10000), qPrintable(program));
        // readLine may return half a line, so wait until a complete one has arrived. The address
        // in it is needed because the port passed above is 0.
        QTRY_VERIFY_WITH_TIMEOUT(m_service.canReadLine(), 20000);
        const QString first = QString::fromUtf8(m_service.readLine()).trimmed();
        const auto match = QRegularExpression("listening on (http://\\S+)").match(first);
        QVERIFY2(match.hasMatch(), qPrintable(first));
        m_origin = match.captured(1);

        const auto api = std::make_shared<AuthApi>(QStringLiteral("en"), m_origin + "/api/v1");
        m_container = std::make_unique<ProviderContainer>(
            ProviderContainer::Options{{authApiProvider.overrideWithValue(api)}, {}});
    }

    void cleanupTestCase() {
        // Goes first, while the service still runs and capture is still installed, so that
        // messages logged during its teardown are checked too.
        m_container.reset();
        m_service.terminate();
        m_service.waitForFinished(5000);
        // Holds everything after the first line, which initTestCase has already read. Waiting for
        // the exit above lets the last output arrive.
        const QString serviceOutput = QString::fromUtf8(m_service.readAll());
        // Restored before the loop, so nothing appends to g_logged while it is being walked.
        qInstallMessageHandler(g_previous);
        // No log line of the app or of the service carries the password.
        for (const QString& line : std::as_const(g_logged)) {
            QVERIFY2(!line.contains(kPassword), qPrintable(line));
        }
        QVERIFY2(!serviceOutput.contains(kPassword), qPrintable(serviceOutput));
    }

    // A new account is created (activation mail sent); the same e-mail again is refused with
    // the service's 409 and the form keeps what was typed.
    void registerThenSameEmailAgain() {
        // Eight random hex digits make the address new in each run, so the first registration does
        // not meet an existing account.
        const QString email =
            "nuria." + QUuid::createUuid().toString(QUuid::Id128).left(8) + "@example.org";
        RegisterFormNotifier& form = m_container->notifier(registerFormProvider);
        form.setValues(values(email));
        bool succeeded = false;
        // The callback writes to a local by reference; awaitTask returns only when the task is
        // done, so the local outlives it.
        awaitTask(form.submit([&] { succeeded = true; }));
        RegisterFormState state = m_container->read(registerFormProvider);
        QVERIFY2(succeeded, qPrintable(state.errorMessage.value_or("")));
        QCOMPARE(state.successMessage.value_or(""),
                 QString("Account created. You can sign in now."));
        QVERIFY(outbox(email).contains("/standin/activate?token="));

        // Filled in again, so the second attempt does not depend on what a success leaves in the
        // form.
        form.setValues(values(email));
        succeeded = false;
        awaitTask(form.submit([&] { succeeded = true; }));
        state = m_container->read(registerFormProvider);
        QVERIFY(!succeeded);
        QVERIFY(!state.loading);
        const QString taken = "An account with this email already exists";
        QCOMPARE(state.errors.email.value_or(""), taken);
        QCOMPARE(state.errorMessage.value_or(""), taken);
        QCOMPARE(state.values.email, email);
    }

    // The reset mail reaches the outbox of an existing account.
    void recoveryRequestSendsTheMail() {
        const QString email = QStringLiteral("ana.demo@ostrel.test");
        // Held to the end of the test with a callback that does nothing, so the provider has a
        // listener while its notifier and state are used.
        ProviderSubscription page =
            m_container->listen(forgotPasswordFormProvider, [](const ForgotPasswordState&) {});
        ForgotPasswordNotifier& form = m_container->notifier(forgotPasswordFormProvider);
        form.setEmail(email);
        QVERIFY(awaitTask(form.submit()));
        const ForgotPasswordState state = m_container->read(forgotPasswordFormProvider);
        QVERIFY(state.sent && !state.loading && !state.errorMessage);
        QVERIFY(outbox(email).contains("/standin/reset-password?token="));
    }
};

QTEST_GUILESS_MAIN(TstRegistrationStandin)
#include "tst_registration_standin.moc"
