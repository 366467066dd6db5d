// ProfileApi against the real stand-in service, signed in through the real session manager:
// renaming, the account language, the password change and the deletion, with the service's
// refusals.

#include "ostrel_app/features/profile/profile_api.h"
#include "ostrel_app/features/settings/backend_language_sync.h"
#include "testsupport/manual_timer_source.h"
#include "testsupport/standin_app.h"

#include <QTest>

using testsupport::awaitTask;
using testsupport::kDemoAna;
using testsupport::kDemoPassword;

namespace {
// What a call failed with: "ok", "ApiException(status: message)" or the exception's type.
template <typename Task> QString outcome(Task task) {
    // Runs the call to its end; an exception thrown inside the task comes out of awaitTask here,
    // so refusals become text that QCOMPARE can show.
    try {
        awaitTask(std::move(task));
        return QStringLiteral("ok");
    } catch (const ostrel::ApiException& error) {
        // A refusal with status 400 and the text "Current password is incorrect" gives "400:
        // Current password is incorrect". Without a message the text ends after "400: ".
        return QStringLiteral("%1: %2").arg(error.statusCode()).arg(error.message().value_or(""));
    } catch (const std::exception& error) {
        // The text of typeid().name() depends on the platform's ABI, so tests search it with
        // contains() instead of comparing it whole.
        return QString::fromLatin1(typeid(error).name());
    }
}
} // namespace

// All slots talk to one running service and change the same account, and Qt Test runs them in the
// order they are declared. What a slot leaves behind is therefore the next one's starting point,
// and deletion() has to stay last because no later slot could sign in as ana.
class TstProfileStandin : public QObject {
    Q_OBJECT

    testsupport::StandinService m_service;
    QTemporaryDir m_dir;
    // Numbers the settings files (p1.ini, p2.ini and so on), so no two containers of this class
    // share stored settings.
    int m_apps = 0;
    // The password the service accepts for ana at this moment. passwordChange() updates it after a
    // successful change, otherwise anaSignedIn() would fail in deletion().
    QString m_anaPassword = kDemoPassword;

    std::unique_ptr<ProviderContainer> newApp(const QString& language = "en") {
        auto prefs = std::make_shared<QSettings>(m_dir.filePath(QString("p%1.ini").arg(++m_apps)),
                                                 QSettings::IniFormat);
        auto app = testsupport::appContainerFor(m_service.base(), prefs,
                                                std::make_shared<testsupport::ManualTimerSource>());
        // The session manager may still be loading when the container is built. After 10 seconds
        // of waiting the caller gets null, which is why tests check the result with QVERIFY first.
        if (!QTest::qWaitFor([&] { return !app->notifier(authProvider).isLoading(); }, 10000)) {
            return nullptr;
        }
        // Set before any sign-in, so later refusals come in this language; the "es" row of
        // refusedRenames depends on it.
        app->notifier(localeNotifierProvider).set(QLocale(language));
        return app;
    }

    // A fresh app signed in as ana; the name the service gave the session.
    std::unique_ptr<ProviderContainer> anaSignedIn(const QString& language = "en") {
        auto app = newApp(language);
        if (app) {
            // A refused login leaves this helper as an exception; only a start-up timeout gives
            // null.
            awaitTask(app->notifier(authProvider).login(kDemoAna, m_anaPassword));
        }
        return app;
    }

    // Signs in from a separate container, so the session of the app under test stays as it was.
    QString signInOutcome(const QString& email, const QString& password) {
        auto app = newApp();
        return outcome(app->notifier(authProvider).login(email, password));
    }

private slots:
    void initTestCase() { m_service.start(); }

    void renameReachesTheNextSession() {
        auto app = anaSignedIn();
        QVERIFY(app);
        const auto api = app->read(profileApiProvider);
        QCOMPARE(outcome(api->updateUser(QStringLiteral("Ana María"))), QString("ok"));
        // The name is read from a second sign-in, so it must come from the service and not from
        // state the first app kept.
        auto again = anaSignedIn();
        QCOMPARE(again->notifier(authProvider).loggedIn()->user.name, QString("Ana María"));
    }

    void refusedRenames_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("blank") << "en"
                               << "   "
                               << "400: Name is required (at most 80 characters)";
        // 81 characters, one more than the limit named in the refusal.
        QTest::newRow("too long, es")
            << "es" << QString(81, QChar('a'))
            << "400: El nombre es obligatorio (80 caracteres como máximo)";
    }
    void refusedRenames() {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        auto app = anaSignedIn(language);
        QVERIFY(app);
        QCOMPARE(outcome(app->read(profileApiProvider)->updateUser(name)), refusal);
    }

    // The account's language travels in the next access token.
    void languageReachesTheNextToken() {
        auto app = anaSignedIn();
        QVERIFY(app);
        const auto api = app->read(profileApiProvider);
        QCOMPARE(outcome(api->updateLanguage(QStringLiteral("es"))), QString("ok"));
        // The token in hand was issued before the change, so it has to be refreshed before its
        // language can be compared.
        QVERIFY(awaitTask(app->notifier(authProvider).tryRefreshSilently()));
        QCOMPARE(jwtLanguage(app->notifier(authProvider).loggedIn()->accessToken),
                 std::optional<QString>("es"));
        // Only the status is compared: left(4) of "400: some text" is "400:".
        QCOMPARE(outcome(api->updateLanguage(QStringLiteral("fr"))).left(4), QString("400:"));
        // Puts the shared account back to English for the slots that follow.
        QCOMPARE(outcome(api->updateLanguage(QStringLiteral("en"))), QString("ok"));
    }

    void signedOutCallsAreRefused() {
        auto app = newApp();
        QVERIFY(app);
        QCOMPARE(outcome(app->read(profileApiProvider)->updateUser(QStringLiteral("x"))).left(4),
                 QString("401:"));
    }

    // A wrong current password and a weak new one are refused and change nothing; a good change
    // lets the new password in and keeps the old one out.
    void passwordChange() {
        auto app = anaSignedIn();
        QVERIFY(app);
        const auto api = app->read(profileApiProvider);
        QCOMPARE(outcome(api->updatePassword(QStringLiteral("Brand-new1!"),
                                             QStringLiteral("Wrong-pass1"))),
                 QString("400: Current password is incorrect"));
        QCOMPARE(outcome(api->updatePassword(QStringLiteral("short"), kDemoPassword)).left(4),
                 QString("400:"));
        // The old password still signs in, which shows that neither refusal above changed it.
        QCOMPARE(signInOutcome(kDemoAna, kDemoPassword), QString("ok"));

        QCOMPARE(outcome(api->updatePassword(QStringLiteral("Brand-new1!"), kDemoPassword)),
                 QString("ok"));
        m_anaPassword = QStringLiteral("Brand-new1!");
        QCOMPARE(signInOutcome(kDemoAna, m_anaPassword), QString("ok"));
        QVERIFY(signInOutcome(kDemoAna, kDemoPassword).contains("InvalidCredentials"));
    }

    // Deleted, the account no longer signs in and its old session is refused.
    void deletion() {
        auto app = anaSignedIn();
        QVERIFY(app);
        const auto api = app->read(profileApiProvider);
        QCOMPARE(outcome(api->deleteActiveUser()), QString("ok"));
        QVERIFY(signInOutcome(kDemoAna, m_anaPassword).contains("InvalidCredentials"));
        // This session was opened before the deletion. Any failure is accepted here, whatever its
        // status or type.
        QVERIFY(outcome(api->updateUser(QStringLiteral("x"))) != QString("ok"));
    }
};

QTEST_GUILESS_MAIN(TstProfileStandin)
#include "tst_profile_standin.moc"
