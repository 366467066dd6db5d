// The real app root and container against the stand-in service, a real keyring, and the
// desktop's polkit authority and fprintd played by fakes on a private bus that the app reaches
// through its own bus setting: a refused offer, an accepted one, the fingerprint button, and a
// refused unlock that leaves the password form in charge.
#include "ostrel_app/app_context.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/auth/auth_storage.h"
#include "ostrel_app/features/biometrics/biometric_login_service.h"
#include "ostrel_app/features/biometrics/linux_biometric_backend.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "ostrel_app/router/app_router.h"
#include "ostrel_app/services/session_log_shipper.h"
#include "ostrel_ui/tests/ui_test_support.h"
#include "testsupport/await_task.h"
#include "testsupport/child_process.h"
#include "testsupport/fake_desktop_auth.h"

#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSettings>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

using namespace ostrel;
using namespace uitest;
using testsupport::awaitTask;
using testsupport::FakePolkitAuthority;

namespace {
const QString kEmail = QStringLiteral("ana.demo@ostrel.test");
const QString kPassword = QStringLiteral("Ostrel-demo1");
const QString kOrigin = QStringLiteral("http://127.0.0.1:48620");
} // namespace

class TstBiometricLoginE2e : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    QProcess m_service;
    testsupport::PrivateBus m_bus;
    std::unique_ptr<FakePolkitAuthority> m_polkit;
    std::unique_ptr<testsupport::FakeFprintd> m_fprintd;
    std::shared_ptr<QSettings> m_prefs;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;

    void startApp() {
        ProviderContainer::Options options;
        options.overrides.push_back(sharedPreferencesProvider.overrideWithValue(m_prefs));
        // The texts below are the English ones, whatever the machine's locale.
        options.overrides.push_back(
            deviceLocaleProvider.overrideWithValue(QLocale(QLocale::English)));
        options.overrides.push_back(sessionLogShipperProvider.overrideWithValue(
            std::make_shared<SessionLogShipper>(m_prefs, nullptr)));
        m_container = std::make_unique<ProviderContainer>(std::move(options));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        ostrel::AppContext::provide(*m_engine, *m_container);
        m_engine->load(QUrl(QStringLiteral("qrc:/Ostrel/App/Main.qml")));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        m_window->resize(1280, 820);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void stopApp() {
        m_engine.reset();
        m_window = nullptr;
        m_container.reset();
    }

    QString location() {
        auto* router = ostrel::AppContext::of(m_engine.get())->router();
        return router ? router->location() : QString();
    }

    QQuickItem* shown(const QString& name) {
        QQuickItem* item = find(m_window, name);
        return isShown(item) ? item : nullptr;
    }

    bool hasFocus(const QString& name) {
        QQuickItem* item = shown(name);
        return item && item->hasActiveFocus();
    }

    void tap(const QString& name) {
        // The busy layer takes every tap while it shows (it can outlast the page change after a
        // sign-in on a loaded machine): wait for it to go, as a user would.
        QTRY_VERIFY_WITH_TIMEOUT(!shown("app.loading_overlay"), 15000);
        QQuickItem* item = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((item = shown(name)), qPrintable(name), 15000);
        // Wait for the item to stop moving (pages and dialogs slide in).
        QPointer<QQuickItem> target(item);
        QPointF last(-1, -1);
        while (target && target->mapToScene({0, 0}) != last) {
            last = target->mapToScene({0, 0});
            QTest::qWait(60);
        }
        QVERIFY2(target, qPrintable(name));
        click(m_window, target);
    }

    void typeText(const QString& text) {
        for (const QChar c : text) {
            QTest::keyClick(m_window, c.toLatin1());
        }
    }

    void waitForLoginPage() {
        QTRY_COMPARE_WITH_TIMEOUT(location(), QString("/login"), 15000);
        // The page fades in; a page in transition takes no input.
        QTest::qWait(1000);
    }

    void signInWithThePassword() {
        tap("login.email_input.field");
        QTRY_VERIFY(hasFocus("login.email_input.field"));
        typeText(kEmail);
        tap("login.password_input.field");
        typeText(kPassword);
        tap("login.submit_button");
        QTRY_VERIFY_WITH_TIMEOUT(shown("top_bar.profile_card"), 15000);
        QCOMPARE(m_container->notifier(authProvider).loggedIn()->user.email, kEmail);
    }

    // The one-time offer after a password sign-in, answered with "on".
    void turnOnInTheOffer() {
        tap("biometric.setup.switch");
        tap("biometric.setup.save_button");
    }

    void signOut() {
        QTest::qWait(1000);
        tap("top_bar.profile_card");
        tap("top_bar.profile_menu.sign_out");
        tap("top_bar.logout_modal.confirm_button");
        waitForLoginPage();
    }

    QString bannerText(const QString& name) {
        QQuickItem* banner = shown(name);
        return banner ? banner->property("message").toString() : QString();
    }

    std::optional<BiometricConfig> configured() {
        const auto service = m_container->read(biometricLoginProvider);
        return awaitTask(service->config());
    }

private slots:
    void initTestCase() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        const QString program = qEnvironmentVariable("OSTREL_BIN_DIR") + "/ostrel_standin";
        testsupport::endWithThisProcess(m_service);
        m_service.start(program, {"--port", "48620", "--data", m_data.path(), "--reset"});
        QVERIFY2(m_service.waitForStarted(10000), qPrintable(program));
        QTRY_VERIFY_WITH_TIMEOUT(m_service.canReadLine(), 20000);
        const QString first = QString::fromUtf8(m_service.readLine()).trimmed();
        QVERIFY2(first.contains("listening on " + kOrigin), qPrintable(first));

        QVERIFY2(!m_bus.address().isEmpty(), "dbus-daemon did not start");
        m_polkit = std::make_unique<FakePolkitAuthority>(m_bus.address());
        QVERIFY(m_polkit->publish(QStringLiteral("/org/freedesktop/PolicyKit1/Authority")));
        m_fprintd = std::make_unique<testsupport::FakeFprintd>(m_bus.address());
        QVERIFY(m_fprintd->publish());
        // The setting the app reads instead of the system bus.
        qputenv(LinuxBiometricSettings::kBusVariable, m_bus.address().toUtf8());

        m_prefs = std::make_shared<QSettings>(QDir::homePath() + "/.config/ostrel/ostrel.ini",
                                              QSettings::IniFormat);
    }

    void cleanupTestCase() {
        stopApp();
        m_service.terminate();
        m_service.waitForFinished(5000);
    }

    // The user refuses the device's prompt: the error banner, nothing stored, and the password
    // form is still how they sign in.
    void refusedOffer() {
        m_polkit->answer = FakePolkitAuthority::Answer::notAuthorized;
        startApp();
        waitForLoginPage();
        signInWithThePassword();
        turnOnInTheOffer();
        QTRY_COMPARE_WITH_TIMEOUT(bannerText("banner.error"),
                                  QString("Couldn't turn on biometric sign-in"), 15000);
        QCOMPARE(m_polkit->checks.size(), 1);
        QCOMPARE(m_polkit->checks.first().actionId, QString::fromLatin1(kOstrelPolkitAction));
        QVERIFY(!configured());
        signOut();
        QVERIFY(!shown("login.biometric_button"));
    }

    // The offer is made once per installation; a fresh one accepts it.
    void acceptedOffer() {
        stopApp();
        m_prefs->remove(QString::fromLatin1(BiometricSetupSeenNotifier::kKey));
        m_prefs->sync();
        m_polkit->answer = FakePolkitAuthority::Answer::authorized;
        startApp();
        waitForLoginPage();
        signInWithThePassword();
        turnOnInTheOffer();
        QTRY_COMPARE_WITH_TIMEOUT(bannerText("banner.success"),
                                  QString("Biometric sign-in enabled"), 15000);
        QCOMPARE(m_polkit->checks.size(), 2);
        QVERIFY(configured() == BiometricConfig{BiometricMethod::deviceDefault});
        // The pair is in the keyring, never in the preferences file.
        const auto stored = awaitTask(m_container->read(credentialStoreProvider)->read());
        QVERIFY(stored);
        QCOMPARE(stored->email, kEmail);
        m_prefs->sync();
        QFile prefsFile(m_prefs->fileName());
        QVERIFY(prefsFile.open(QIODevice::ReadOnly));
        QVERIFY(!prefsFile.readAll().contains(kPassword.toUtf8()));
    }

    void signInWithTheFingerprintButton() {
        signOut();
        tap("login.biometric_button");
        QTRY_VERIFY_WITH_TIMEOUT(shown("top_bar.profile_card"), 15000);
        QCOMPARE(m_container->notifier(authProvider).loggedIn()->user.email, kEmail);
        QCOMPARE(m_polkit->checks.size(), 3);
        // The configured method is the device's own unlock, not the reader.
        QVERIFY(m_fprintd->deviceCalls.isEmpty());
    }

    // A refused unlock shows nothing and keeps the page; the password still signs in.
    void refusedUnlockLeavesThePasswordForm() {
        signOut();
        m_polkit->answer = FakePolkitAuthority::Answer::dismissed;
        tap("login.biometric_button");
        QTRY_COMPARE(m_polkit->checks.size(), 4);
        QTest::qWait(500);
        QCOMPARE(location(), QString("/login"));
        QVERIFY(!m_container->notifier(authProvider).loggedIn());
        QVERIFY(!shown("login.error_banner"));
        QVERIFY(!shown("banner.error"));
        signInWithThePassword();
        // The refusal changed nothing stored.
        QVERIFY(configured() == BiometricConfig{BiometricMethod::deviceDefault});
    }
};

QTEST_MAIN(TstBiometricLoginE2e)
#include "tst_biometric_login_e2e.moc"
