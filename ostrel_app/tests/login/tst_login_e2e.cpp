// The real app root with the real container against the stand-in service and a real keyring:
// sign in with a one-time code, start again signed in, sign out. Run inside
// tools/with-keyring.sh, which gives it a throwaway HOME.
#include "ostrel_app/app_context.h"
#include "ostrel_app/core/telemetry/app_telemetry.h"
#include "ostrel_app/core/telemetry/telemetry_provider_observer.h"
#include "ostrel_app/core/telemetry/telemetry_tap_region.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/biometrics/biometric_login_service.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "ostrel_app/router/app_router.h"
#include "ostrel_app/services/session_log_shipper.h"
#include "ostrel_ui/tests/ui_test_support.h"
#include "testsupport/await_task.h"

#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

// Statically linked QML modules need this reference to their plugin; without it the linker may
// drop the plugin and the engine cannot find the module at run time.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

using namespace ostrel;
using namespace uitest;
using testsupport::awaitTask;

namespace {
// Must belong to an account the service knows after its reset. Keep it plain ASCII: typeText sends
// Latin-1 keys, and latestCode puts the address into a query without escaping.
const QString kEmail = QStringLiteral("lucia.demo@ostrel.test");
const QString kPassword = QStringLiteral("Ostrel-demo1");
// The address the dev build of the app talks to.
const QString kOrigin = QStringLiteral("http://127.0.0.1:48620");

// Global because a Qt message handler is a plain function and cannot carry state. Lines gather
// from initTestCase on and are searched by the last test.
QStringList g_logLines;
QtMessageHandler g_previousHandler = nullptr;

// Keeps the formatted line, then hands the message on, so the normal test output still shows it.
void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    g_logLines << qFormatLogMessage(type, context, message);
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}
} // namespace

// The test functions build on each other and run in the order of declaration: the first leaves a
// stored session and a running app, the second restarts on that session, the third signs out, and
// the last searches what was logged on the way. A new test must fit into this chain, since a
// function run alone lacks the state the earlier ones leave.
class TstLoginE2e : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    // Declared after the data directory and so destroyed before it: the directory outlasts the
    // process that works in it.
    QProcess m_service;
    QNetworkAccessManager m_http;
    // Outlives stopApp, so the second start reads the same settings as the first.
    std::shared_ptr<QSettings> m_prefs;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<TelemetryTapRegion> m_taps;
    // Belongs to the engine as its root object. It dangles once the engine is gone, which is why
    // stopApp clears it.
    QQuickWindow* m_window = nullptr;
    QString m_code;

    // Builds the container and mounts the root view the way the app's start-up does.
    void startApp() {
        ProviderContainer::Options options;
        options.overrides.push_back(sharedPreferencesProvider.overrideWithValue(m_prefs));
        options.overrides.push_back(sessionLogShipperProvider.overrideWithValue(
            std::make_shared<SessionLogShipper>(m_prefs, nullptr)));
        options.observers.push_back(std::make_shared<TelemetryProviderObserver>());
        m_container = std::make_unique<ProviderContainer>(std::move(options));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        // Needed before load, which resolves the modules the root view imports.
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        // Also before load, so that QML created during loading can already reach the container.
        ostrel::AppContext::provide(*m_engine, *m_container);
        m_engine->load(QUrl(QStringLiteral("qrc:/Ostrel/App/Main.qml")));
        // A QML error does not throw; it shows only as an empty list of root objects.
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        m_window->resize(1280, 820);
        m_taps = std::make_unique<TelemetryTapRegion>();
        m_taps->attach(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // Takes things down in the reverse order of startApp: the tap region is attached to the
    // window, the window belongs to the engine, and the QML in the engine uses the container. When
    // nothing is running it has no effect.
    void stopApp() {
        m_taps.reset();
        m_engine.reset();
        m_window = nullptr;
        m_container.reset();
    }

    // Gives an empty string while there is no router, so a polling check keeps waiting through
    // start-up instead of following a null pointer.
    QString location() {
        auto* router = ostrel::AppContext::of(m_engine.get())->router();
        return router ? router->location() : QString();
    }

    // Returns null both for a missing item and for one that is not shown. Callers look the item up
    // again on each try, as navigation can replace it.
    QQuickItem* shown(const QString& name) {
        QQuickItem* item = find(m_window, name);
        return isShown(item) ? item : nullptr;
    }

    void tap(const QString& name) {
        QQuickItem* item = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((item = shown(name)), qPrintable(name), 15000);
        // The waits below run the event loop, which may destroy the item; the guarded pointer then
        // turns null and the test fails with the item's name.
        QPointer<QQuickItem> target(item);
        QPointF last(-1, -1);
        // Clicks only after two readings 60 ms apart agree, since a click aimed at a moving item
        // can miss it. An item sliding through y = 40, 20, 0, 0 is read four times and clicked
        // after the last reading.
        while (target && target->mapToScene({0, 0}) != last) {
            last = target->mapToScene({0, 0});
            QTest::qWait(60);
        }
        QVERIFY2(target, qPrintable(name));
        click(m_window, target);
    }

    // Keys go to whatever has focus in the window, so a field must be focused first.
    void typeText(const QString& text) {
        for (const QChar c : text) {
            QTest::keyClick(m_window, c.toLatin1());
        }
    }

    // Returns an empty string when the outbox holds no code yet or the request fails, so the
    // caller can simply ask again.
    QString latestCode() {
        QNetworkReply* reply =
            m_http.get(QNetworkRequest(QUrl(kOrigin + "/dev/outbox?to=" + kEmail)));
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(10000);
        const QString outbox = QString::fromUtf8(reply->readAll());
        reply->deleteLater();
        QString code;
        // The word boundaries accept runs of exactly six digits: in "123456 12345678" only the
        // first matches. Each match overwrites the one before, leaving the last in the outbox.
        for (auto it = QRegularExpression("\\b(\\d{6})\\b").globalMatch(outbox); it.hasNext();) {
            code = it.next().captured(1); // newest last
        }
        return code;
    }

private slots:
    void initTestCase() {
        // The style has to be chosen before any QML that uses Qt Quick Controls is loaded.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        g_previousHandler = qInstallMessageHandler(captureMessage);
        const QString program = qEnvironmentVariable("OSTREL_BIN_DIR") + "/ostrel_standin";
        m_service.start(program, {"--port", "48620", "--data", m_data.path(), "--reset"});
        QVERIFY2(m_service.waitForStarted(10000), qPrintable(program));
        // Waits for a complete line, which must announce the expected address. The app therefore
        // does not start before the service has reported that it is listening.
        QTRY_VERIFY_WITH_TIMEOUT(m_service.canReadLine(), 20000);
        const QString first = QString::fromUtf8(m_service.readLine()).trimmed();
        QVERIFY2(first.contains("listening on " + kOrigin), qPrintable(first));

        awaitTask(AppTelemetry::install());
        m_prefs = std::make_shared<QSettings>(QDir::homePath() + "/.config/ostrel/ostrel.ini",
                                              QSettings::IniFormat);
    }

    void cleanupTestCase() {
        // The app goes before the service it talks to, and the message handler is restored last so
        // that shutdown messages are captured as well.
        stopApp();
        m_service.terminate();
        m_service.waitForFinished(5000);
        qInstallMessageHandler(g_previousHandler);
    }

    void signInWithACode() {
        startApp();
        QTRY_COMPARE_WITH_TIMEOUT(location(), QString("/login"), 15000);
        // The page fades in from the splash; a page in transition takes no input.
        QTest::qWait(1000);
        tap("login.email_input.field");
        // The click's effect on focus may come later; typing before it would send the first
        // letters elsewhere.
        QTRY_VERIFY(shown("login.email_input.field")->hasActiveFocus());
        typeText(kEmail);
        tap("login.password_input.field");
        typeText(kPassword);
        tap("login.submit_button");

        // The digit box appears only after the password was accepted, so this tap also waits for
        // the service's answer.
        tap("login_otp.digit_input.0");
        // The assignment sits inside the condition, so each retry fetches the outbox again until a
        // six-digit code is there.
        QTRY_VERIFY((m_code = latestCode()).size() == 6);
        // Only the first box was tapped, so this also relies on focus moving on with each digit.
        typeText(m_code);
        QTRY_COMPARE_WITH_TIMEOUT(location(), QString("/questionnaires"), 15000);
        QTRY_VERIFY(shown("top_bar.profile_card"));
        // No local authentication on this desktop: the offer is dropped without a dialog.
        QTRY_VERIFY(m_container->read(biometricSetupSeenProvider));
        QVERIFY(!find(m_window, "biometric.setup.modal.barrier"));
    }

    // A new container and engine must bring back the session from what the first run stored, with
    // nothing typed.
    void startsAgainSignedIn() {
        stopApp();
        startApp();
        QTRY_COMPARE_WITH_TIMEOUT(location(), QString("/questionnaires"), 15000);
        QCOMPARE(m_container->notifier(authProvider).loggedIn()->user.email, kEmail);
    }

    void signsOut() {
        // The shell fades in from the splash; a page in transition takes no input.
        QTest::qWait(1000);
        // Each tap waits for the item that the step before it opens, so no pauses are needed
        // between them.
        tap("top_bar.profile_card");
        tap("top_bar.profile_menu.sign_out");
        tap("top_bar.logout_modal.confirm_button");
        QTRY_COMPARE_WITH_TIMEOUT(location(), QString("/login"), 15000);
        QVERIFY(shown("login.submit_button"));
    }

    // Neither the password nor the code reaches a log line or a telemetry file.
    void noSecretInLogsOrTelemetry() {
        // Every string contains the empty string, so without a code the searches below would fail
        // for the wrong reason.
        QVERIFY(!m_code.isEmpty());
        // Writes out buffered telemetry first; otherwise the files could lack the latest events.
        awaitTask(AppTelemetry::flush());
        for (const QString& line : std::as_const(g_logLines)) {
            QVERIFY2(!line.contains(kPassword) && !line.contains(m_code), qPrintable(line));
        }
        int files = 0;
        QDirIterator it(QDir::homePath() + "/.ostrel/logs", QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            ++files;
            QVERIFY2(!text.contains(kPassword.toUtf8()) && !text.contains(m_code.toUtf8()),
                     qPrintable(file.fileName()));
        }
        // With no files or no captured lines the loops above would pass without having checked
        // anything.
        QVERIFY(files > 0);
        QVERIFY(!g_logLines.isEmpty());
    }
};

QTEST_MAIN(TstLoginE2e)
#include "tst_login_e2e.moc"
