#include "ostrel_app/router/app_router.h"
#include "ostrel_app/tests/login/login_test_support.h"
#include "ostrel_ui/src/translations.h"
#include "ostrel_ui/tests/ui_test_support.h"
#include "testsupport/app_harness.h"
#include "testsupport/await_task.h"

#include <QGuiApplication>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

using namespace uitest;
using ostrel::AppRouter;

// The shell as a user drives it: tabs, the language control and signing out.
class TstShell : public QObject {
    Q_OBJECT

    std::unique_ptr<logintest::Fixture> m_f;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    AppRouter* m_router = nullptr;

    QQuickItem* tabPage(int tab, int index) {
        QQuickItem* stack = find(m_window.get(), QString("shell.tab.%1").arg(tab));
        if (!stack) {
            return nullptr;
        }
        QQuickItem* page = nullptr;
        QMetaObject::invokeMethod(stack, "get", Q_RETURN_ARG(QQuickItem*, page), Q_ARG(int, index));
        return page;
    }

    void tap(const QString& name) {
        QQuickItem* item = nullptr;
        QTRY_VERIFY((item = find(m_window.get(), name)) && isShown(item));
        // Dialogs and menus slide in: aim once the target stopped moving.
        QPointF last(-1, -1);
        while (item->mapToScene({0, 0}) != last) {
            last = item->mapToScene({0, 0});
            QTest::qWait(60);
        }
        click(m_window.get(), item);
    }

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void init() {
        // Signed in with a password through the real session manager (no biometric offer).
        m_f = std::make_unique<logintest::Fixture>(
            std::nullopt, std::vector<Override>{splashMinDurationProvider.overrideWithValue(0)});
        m_f->biometrics->supported = false;
        m_f->api->onSignIn = [](const QString& email, const QString&) {
            return logintest::session(email);
        };
        QTRY_VERIFY(!m_f->auth().isLoading());
        testsupport::awaitTask(m_f->auth().login("ana@example.org", "Abcdef1!"));
        QVERIFY(m_f->signedIn());
        m_engine = std::make_unique<QQmlEngine>();
        m_window = testsupport::mountRootView(*m_engine, *m_f->container);
        QVERIFY(m_window);
        m_window->resize(1280, 800);
        m_router = testsupport::routerOf(*m_engine);
        QVERIFY(m_router);
        QTRY_COMPARE(m_router->location(), QString("/questionnaires"));
        // A stack view takes no input while a page transition runs.
        QQuickItem* view = find(m_window.get(), "router_view");
        QTRY_VERIFY(view->property("depth").toInt() == 1 && !view->property("busy").toBool());
    }

    void cleanup() {
        m_window.reset();
        m_engine.reset();
        m_f.reset();
    }

    // The pages of a tab are the same objects after another tab was shown.
    void tabPagesSurviveSwitching() {
        m_router->go("/questionnaires/q1");
        QTRY_VERIFY(tabPage(2, 1));
        QQuickItem* root = tabPage(2, 0);
        QQuickItem* details = tabPage(2, 1);

        tap("top_bar.nav.rewards");
        QCOMPARE(m_router->location(), QString("/rewards"));
        QTRY_VERIFY(tabPage(0, 0));
        QCOMPARE(tabPage(2, 1), details);

        m_router->go("/questionnaires/q1");
        QCOMPARE(tabPage(2, 0), root);
        QCOMPARE(tabPage(2, 1), details);

        // The tab entry leads back to the tab's first page, the same one as before.
        tap("top_bar.nav.questionnaires");
        QCOMPARE(m_router->location(), QString("/questionnaires"));
        QTRY_VERIFY(!tabPage(2, 1));
        QCOMPARE(tabPage(2, 0), root);
    }

    // Tapping the tab that is shown asks for a revalidation and stays put.
    void tappingTheShownTabRevalidates() {
        tap("top_bar.nav.analyze");
        QCOMPARE(m_router->location(), QString("/"));
        QSignalSpy revalidate(m_router, &AppRouter::revalidateRequested);
        tap("top_bar.nav.analyze");
        QCOMPARE(revalidate.count(), 1);
        QCOMPARE(m_router->location(), QString("/"));
    }

    // The screens reload when the window is shown again, not whenever it gains the focus.
    void windowShownAgainRevalidatesFocusDoesNot() {
        QSignalSpy revalidate(m_router, &AppRouter::revalidateRequested);
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());

        // Another window takes the focus and goes; ours gets it back.
        {
            QWindow other;
            other.resize(100, 100);
            other.show();
            other.requestActivate();
            QTRY_VERIFY(other.isActive());
        }
        QTRY_VERIFY(QGuiApplication::focusWindow() != m_window.get());
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
        // Another application takes the focus and gives it back. The offscreen platform never
        // reports that, so the test says it the way a desktop platform does.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTest::qWait(50);
        QCOMPARE(revalidate.count(), 0);

        // Minimised (or hidden) and shown again: once.
        m_window->showMinimized();
        QTRY_COMPARE(m_window->visibility(), QWindow::Minimized);
        // The platform confirms the new state later; let that pass before restoring.
        QCoreApplication::processEvents();
        m_window->showNormal();
        QTRY_COMPARE(revalidate.count(), 1);
        QTest::qWait(50);
        QCOMPARE(revalidate.count(), 1);
    }

    // Picking Spanish in the top bar retranslates the shell that is on screen.
    void languageControlSwitchesTheShownPage() {
        QQuickItem* entry = find(m_window.get(), "top_bar.nav.questionnaires");
        QCOMPARE(entry->property("label").toString(), QString("Questionnaires"));
        tap("top_bar.language.trigger");
        tap("top_bar.language.option.1");
        QTRY_COMPARE(ostrel::ui::Translations::of(m_engine.get())->language(), QString("es"));
        // The entries are rebuilt with the new labels.
        entry = find(m_window.get(), "top_bar.nav.questionnaires");
        QCOMPARE(entry->property("label").toString(), QString("Cuestionarios"));
        QCOMPARE(find(m_window.get(), "top_bar.language.trigger")->property("valueText").toString(),
                 QString("ES"));
    }

    // Sign out asks first; "No" keeps the session, "Yes" leads to the sign-in page.
    void signOutAsksFirst() {
        tap("top_bar.profile_card");
        tap("top_bar.profile_menu.sign_out");
        tap("top_bar.logout_modal.cancel_button");
        QTest::qWait(300);
        QCOMPARE(m_router->location(), QString("/questionnaires"));

        tap("top_bar.profile_card");
        tap("top_bar.profile_menu.sign_out");
        tap("top_bar.logout_modal.confirm_button");
        QTRY_COMPARE(m_router->location(), QString("/login"));
    }
};

QTEST_MAIN(TstShell)
#include "tst_shell.moc"
