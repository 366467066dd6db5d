// The real app root with the real container against the stand-in service and a real keyring:
// redeem an item, rename the account, change its password and delete it, as ana would. Run
// inside tools/with-keyring.sh, which gives it a throwaway HOME.
#include "ostrel_app/app_context.h"
#include "ostrel_app/core/telemetry/app_telemetry.h"
#include "ostrel_app/core/telemetry/telemetry_provider_observer.h"
#include "ostrel_app/core/telemetry/telemetry_tap_region.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/rewards/rewards_providers.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "ostrel_app/router/app_router.h"
#include "ostrel_app/services/session_log_shipper.h"
#include "testsupport/await_task.h"
#include "testsupport/page_driver.h"

#include <QDirIterator>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSettings>
#include <QtQml/QQmlExtensionPlugin>

// Runs one continuous session against a service process and an app instance that both last for the
// whole run. initTestCase starts the service, installs telemetry and mounts the root view. The
// test slots then run in declaration order, and each needs the state left by those before it:
// signed in, balance spent, renamed, password changed, account deleted. Steps act by identifier
// through the page driver, and results are read from the router, the page, the auth notifier or
// the service's API. The last slot searches what the earlier ones logged, so it has to stay last.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

using namespace ostrel;
using testsupport::awaitTask;

namespace {
const QString kEmail = QStringLiteral("ana.demo@ostrel.test");
const QString kOldPassword = QStringLiteral("Ostrel-demo1");
const QString kNewPassword = QStringLiteral("Solvane-new7!");
const QString kNewName = QStringLiteral("Ana Torres");
// The address the dev build of the app talks to.
const QString kOrigin = QStringLiteral("http://127.0.0.1:48620");

// Fills from the moment initTestCase installs the handler and is searched by the last slot.
QStringList g_logLines;
QtMessageHandler g_previousHandler = nullptr;

// Keeps the fully formatted line, with whatever the message pattern adds, and hands the raw
// message on so that the test's own output still appears.
void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    g_logLines << qFormatLogMessage(type, context, message);
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}
} // namespace

class TstAccountE2e : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    QProcess m_service;
    std::shared_ptr<QSettings> m_prefs;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<TelemetryTapRegion> m_taps;
    // Owned by the engine as its root object, so it is valid only while m_engine is.
    QQuickWindow* m_window = nullptr;
    testsupport::PageDriver m_page;

    // Builds the container and mounts the root view the way the app's start-up does.
    void startApp() {
        // Needs m_prefs to be set already: both overrides share that one object, which the last
        // slot reads back.
        ProviderContainer::Options options;
        options.overrides.push_back(sharedPreferencesProvider.overrideWithValue(m_prefs));
        options.overrides.push_back(sessionLogShipperProvider.overrideWithValue(
            std::make_shared<SessionLogShipper>(m_prefs, nullptr)));
        options.observers.push_back(std::make_shared<TelemetryProviderObserver>());
        m_container = std::make_unique<ProviderContainer>(std::move(options));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        // Loading creates the QML objects at once, so the context has to be on the engine before
        // load is called.
        AppContext::provide(*m_engine, *m_container);
        m_engine->load(QUrl(QStringLiteral("qrc:/Ostrel/App/Main.qml")));
        // load returns nothing; a QML error shows only as an empty list of root objects.
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        m_window->resize(1280, 820);
        m_taps = std::make_unique<TelemetryTapRegion>();
        m_taps->attach(m_window);
        // Input is sent only to a window that is on screen, so the driver gets the window after
        // this wait.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_page.window = m_window;
    }

    // Gives an empty string while there is no router, so the polling comparisons simply try again.
    QString location() {
        auto* router = AppContext::of(m_engine.get())->router();
        return router ? router->location() : QString();
    }

    void tap(const QString& name) { QVERIFY2(m_page.tap(name), qPrintable(name)); }

    // Until the root view and the shell's tabs have finished their transitions: a page in
    // transition takes no input.
    void settle() {
        QTRY_VERIFY_WITH_TIMEOUT(!m_page.find("router_view")->property("busy").toBool(), 10000);
        // A tab whose stack is not found is skipped, so this also works on pages without the
        // shell, such as the sign-in page.
        for (int tab = 0; tab < 4; ++tab) {
            if (QQuickItem* stack = m_page.find(QStringLiteral("shell.tab.%1").arg(tab))) {
                QTRY_VERIFY_WITH_TIMEOUT(!stack->property("busy").toBool(), 10000);
            }
        }
        QTest::qWait(300);
    }

    // Waits until the dialog has closed: a closing dialog still takes the clicks.
    void closed(const QString& modal) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_page.shown(modal + ".barrier", 0), 10000);
    }

    // The tap gives the field the focus that both the clearing and the key clicks rely on.
    // Clearing matters when the form is used again after a refused sign-in, or when a field opens
    // already filled. Characters go through Latin-1, so the text must stay within it.
    void typeInto(const QString& field, const QString& text) {
        tap(field + ".field");
        m_page.clearFocused();
        for (const QChar c : text) {
            QTest::keyClick(m_window, c.toLatin1());
        }
    }

    // The sign-in page's form, submitted.
    void submitSignIn(const QString& password) {
        // Waits for the sign-in page but does not go there: the caller must already have signed
        // out, been refused or just started the app.
        QTRY_COMPARE_WITH_TIMEOUT(location(), QString("/login"), 15000);
        settle();
        typeInto("login.email_input", kEmail);
        typeInto("login.password_input", password);
        tap("login.submit_button");
    }

    bool signedIn() { return m_container->notifier(authProvider).loggedIn() != nullptr; }

    // Ends on the sign-in page, which is where submitSignIn expects to begin.
    void signOut() {
        settle();
        tap("top_bar.profile_card");
        tap("top_bar.profile_menu.sign_out");
        tap("top_bar.logout_modal.confirm_button");
        QTRY_COMPARE_WITH_TIMEOUT(location(), QString("/login"), 15000);
    }

    // Settles twice: first so that the top bar takes the tap, then again because the route change
    // starts a new transition and callers tap the page's buttons straight away.
    void openProfile() {
        settle();
        tap("top_bar.profile_card");
        tap("top_bar.profile_menu.profile");
        QTRY_COMPARE_WITH_TIMEOUT(location(), QString("/profile"), 15000);
        QVERIFY(m_page.shown("profile.screen"));
        settle();
    }

    // Nothing was signed in with: the page stays, with the sign-in error.
    void expectRefused() {
        // The banner is the sign that the attempt has ended. The two checks after it look only
        // once, so they must follow it.
        QVERIFY(m_page.shown("login.error_banner", 15000));
        QCOMPARE(location(), QString("/login"));
        QVERIFY(!signedIn());
    }

    // Asks the service itself, so a balance that is right on the page but was never booked does
    // not pass.
    double serviceBalance() {
        const auto api = m_container->read(redeemablesApiProvider);
        return awaitTask(api->getUserRedeemables()).totalBalance;
    }

private slots:
    void initTestCase() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // Installed before anything else starts, so that messages from start-up are searched too.
        g_previousHandler = qInstallMessageHandler(captureMessage);
        const QString program = qEnvironmentVariable("OSTREL_BIN_DIR") + "/ostrel_standin";
        // The port has to agree with kOrigin, and the data goes to a temporary folder.
        m_service.start(program, {"--port", "48620", "--data", m_data.path(), "--reset"});
        QVERIFY2(m_service.waitForStarted(10000), qPrintable(program));
        // A started process may not be listening yet. Its first output line announces the address,
        // and the app is not mounted until that line has been read and checked.
        QTRY_VERIFY_WITH_TIMEOUT(m_service.canReadLine(), 20000);
        const QString first = QString::fromUtf8(m_service.readLine()).trimmed();
        QVERIFY2(first.contains("listening on " + kOrigin), qPrintable(first));

        // Comes before startApp, which registers the telemetry observer and the tap region.
        awaitTask(AppTelemetry::install());
        m_prefs = std::make_shared<QSettings>(QDir::homePath() + "/.config/ostrel/ostrel.ini",
                                              QSettings::IniFormat);
        // The user chose English (the throwaway session has no device language).
        m_prefs->setValue("app_locale", "en");
        startApp();
    }

    // Takes things down in order of dependence: the tap region is attached to the engine's window,
    // the engine's context refers to the container, and the service outlives them both. The
    // message handler goes back last.
    void cleanupTestCase() {
        m_taps.reset();
        m_engine.reset();
        m_container.reset();
        m_service.terminate();
        m_service.waitForFinished(5000);
        qInstallMessageHandler(g_previousHandler);
    }

    // Leaves the session that the following slots use.
    void signIn() {
        submitSignIn(kOldPassword);
        QTRY_COMPARE_WITH_TIMEOUT(location(), QString("/questionnaires"), 15000);
        QVERIFY(m_page.shown("top_bar.profile_card"));
    }

    // The balance drops by the item's cost and the list shows it; an item beyond what is left
    // is refused on the spot and the service's balance stays.
    void redeemAnItem() {
        settle();
        tap("top_bar.nav.rewards");
        QTRY_COMPARE(location(), QString("/rewards"));
        settle();
        QCOMPARE(m_page.textOf("rewards.raffle_result_banner.title"), QString("Oh no!"));
        tap("rewards.redeemable_tab");
        // The starting balance for the sums below: 4 less the donation's 2,5 leaves 1,5. The page
        // writes a decimal comma even in English, while the service gives the number 1.5.
        QTRY_COMPARE(m_page.textOf("rewards.total_balance.amount"), QString("4€"));

        tap("rewards.redeemable_card.r-donation.redeem_button");
        QCOMPARE(m_page.textOf("rewards.redeem_confirm_modal.description"),
                 QString("This action will use 2,5€ from your balance. Do you want to continue?"));
        tap("rewards.redeem_confirm_modal.accept_button");
        QTRY_COMPARE_WITH_TIMEOUT(
            m_page.textOf("rewards.redeem_modal.description"),
            QString("Please check your email. We've sent you a link with the redeemed reward."),
            10000);
        tap("rewards.redeem_modal.accept_button");
        closed("rewards.redeem_modal");
        // Polled, because the new balance may reach the page after the dialog has closed.
        QTRY_COMPARE_WITH_TIMEOUT(m_page.textOf("rewards.total_balance.amount"), QString("1,5€"),
                                  10000);
        QCOMPARE(serviceBalance(), 1.5);

        // With 1,5€ left the item is refused without asking: the result dialog opens directly, and
        // the confirmation dialog must not appear.
        tap("rewards.redeemable_card.r-coffee.redeem_button");
        QCOMPARE(m_page.textOf("rewards.redeem_modal.description"),
                 QString("You don't have enough balance to redeem Coffee voucher. Try again once "
                         "you have enough balance."));
        tap("rewards.redeem_modal.accept_button");
        closed("rewards.redeem_modal");
        QVERIFY(!m_page.shown("rewards.redeem_confirm_modal.barrier", 0));
        QCOMPARE(m_page.textOf("rewards.total_balance.amount"), QString("1,5€"));
        QCOMPARE(serviceBalance(), 1.5);
    }

    // The top bar shows the new name at once; the session stays.
    void rename() {
        openProfile();
        tap("profile.edit_button");
        typeInto("edit_profile.name_input", kNewName);
        tap("edit_profile.save_button");
        QVERIFY(m_page.shown("banner.success", 10000));
        QTRY_COMPARE(m_page.find("top_bar.profile_card")->property("userName").toString(),
                     kNewName);
        QCOMPARE(m_page.textOf("profile.name_row.value"), kNewName);
        QCOMPARE(location(), QString("/profile"));
        QVERIFY(signedIn());
        // The next slot taps a button on this same page, so the dialog has to be gone first.
        closed("edit_profile.modal");
    }

    // The new password signs in, the old one no longer does.
    void changePassword() {
        // Starts on the profile page, where the rename left off.
        tap("profile.change_password_button");
        typeInto("change_password.old_input", kOldPassword);
        typeInto("change_password.new_input", kNewPassword);
        typeInto("change_password.confirm_input", kNewPassword);
        tap("change_password.save_button");
        QVERIFY(m_page.shown("password_changed.modal.barrier", 15000));
        tap("password_changed.accept_button");
        closed("password_changed.modal");
        QVERIFY(signedIn());

        signOut();
        // The old password goes first: its refusal stays on the sign-in page, so the new one can
        // be tried without another sign-out.
        submitSignIn(kOldPassword);
        expectRefused();
        submitSignIn(kNewPassword);
        QTRY_COMPARE_WITH_TIMEOUT(location(), QString("/questionnaires"), 15000);
        // This session comes from a fresh sign-in, so the name was kept beyond the session that
        // changed it.
        QCOMPARE(m_container->notifier(authProvider).loggedIn()->user.name, kNewName);
    }

    // Deleted: signed out at once, and the account no longer signs in.
    void deleteAccount() {
        openProfile();
        tap("profile.delete_button");
        // In capitals, to show that the confirmation ignores case.
        typeInto("delete_profile.email_input", kEmail.toUpper());
        tap("delete_profile.accept_button");
        QTRY_COMPARE_WITH_TIMEOUT(location(), QString("/login"), 15000);
        QVERIFY(!signedIn());
        // This password signed in during the previous slot, so a refusal now comes from the
        // deletion.
        submitSignIn(kNewPassword);
        expectRefused();
    }

    // Neither password reaches a log line or a telemetry file.
    void noPasswordInLogsOrTelemetry() {
        // Writes out what telemetry still holds before the files are read.
        awaitTask(AppTelemetry::flush());
        for (const QString& line : std::as_const(g_logLines)) {
            QVERIFY2(!line.contains(kOldPassword) && !line.contains(kNewPassword),
                     qPrintable(line));
        }
        int files = 0;
        QDirIterator it(QDir::homePath() + "/.ostrel/logs", QDir::Files);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            ++files;
            QVERIFY2(!text.contains(kOldPassword.toUtf8()) && !text.contains(kNewPassword.toUtf8()),
                     qPrintable(file.fileName()));
        }
        // Without these three checks the searches would also pass on no files, no log lines or no
        // stored settings.
        QVERIFY(files > 0);
        QVERIFY(!g_logLines.isEmpty());
        QVERIFY(!m_prefs->allKeys().isEmpty());
        for (const QString& key : m_prefs->allKeys()) {
            const QString value = m_prefs->value(key).toString();
            QVERIFY2(!value.contains(kOldPassword) && !value.contains(kNewPassword),
                     qPrintable(key));
        }
    }
};

QTEST_MAIN(TstAccountE2e)
#include "tst_account_e2e.moc"
