/*
 * Loads the sign-in page in a real window and works it with mouse and key events, while a local
 * HTTP server returns canned replies. A test sets the replies, calls open(), finds elements by
 * name to tap or type into, and then checks the texts shown, the requests the server saw and the
 * signed-in state. Replies have to be in place before the tap that causes the request. Server,
 * fixture, engine and window are built in that order for each test, since each needs the one
 * before, and are taken down in reverse.
 */
#include "login_test_support.h"

#include "ostrel_app/app_context.h"
#include "ostrel_ui/tests/ui_test_support.h"
#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

// The plugins are linked statically, and without these references the linker may drop them and the
// QML imports below would fail.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

using namespace logintest;
using namespace uitest;
using namespace std::chrono_literals;
using testsupport::CannedHttpServer;
using testsupport::CannedReply;

namespace {
const QByteArray kPageWindow = R"(
import QtQuick
import QtQuick.Controls
import Ostrel.Ui
import Ostrel.App
ApplicationWindow {
    width: 900; height: 900
    LoginPage { anchors.fill: parent }
}
)";
// Used both as the answer to an accepted code and as the answer to a finished external sign-in.
// The user in it names no provider.
const QByteArray kTokens =
    R"({"accessToken":"A1","refreshToken":"R1","user":{"id":"u1","name":"Ana","email":"ana@x.es"}})";
// Not a raw string: moc would take the URL's slashes for a comment.
const QByteArray kStart = "{\"url\":\"https://idp.example/auth?s=1\",\"state\":\"st1\"}";
} // namespace

// The sign-in page offscreen, driven through its semantic identifiers against a loopback
// service.
class TstLoginPage : public QObject {
    Q_OBJECT

    std::unique_ptr<CannedHttpServer> m_server;
    // Declared in the order of building, so that destruction by the class also goes from the
    // window back to the server.
    std::unique_ptr<Fixture> m_f;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;

    // Null means either that the element does not exist or that it is hidden. Tests that need a
    // dialog to be really gone use find() instead.
    QQuickItem* shownItem(const QString& name) {
        QQuickItem* item = find(m_window.get(), name);
        return isShown(item) ? item : nullptr;
    }

    void tap(const QString& name) {
        QQuickItem* item = nullptr;
        // The lookup is repeated on each try, so an element that is created late is still found. A
        // failed check returns from this helper only, not from the test that called it.
        QTRY_VERIFY2((item = shownItem(name)), qPrintable(name));
        // Dialogs slide in: aim once the target stopped moving.
        QPointer<QQuickItem> target(item);
        // The QPointer turns null if the element is destroyed during the wait, which ends the loop
        // and fails the check after it. The odd start value makes sure that at least two positions
        // are compared.
        QPointF last(-1, -1);
        // Two readings 50 ms apart must be equal: with y at 300, 280 and 280 the loop ends on the
        // third.
        while (target && target->mapToScene({0, 0}) != last) {
            last = target->mapToScene({0, 0});
            QTest::qWait(50);
        }
        QVERIFY2(target, qPrintable(name));
        click(m_window.get(), target);
    }

    // The tap gives the inner field the focus, and the keys then go to the window. Characters must
    // exist in Latin-1, as others would be turned into 0.
    void type(const QString& field, const QString& text) {
        tap(field + ".field");
        for (const QChar c : text) {
            QTest::keyClick(m_window.get(), c.toLatin1());
        }
    }

    // The text an element shows (its own, or its first text child's, as for banners).
    QString textOf(const QString& name) {
        QQuickItem* item = shownItem(name);
        if (!item) {
            return {};
        }
        // An element with a text property of its own is taken at its word even when that text is
        // empty; children are looked at only when it has no such property.
        if (item->property("text").isValid()) {
            return item->property("text").toString();
        }
        for (QQuickItem* child : item->childItems()) {
            if (child->property("text").isValid()) {
                return child->property("text").toString();
            }
        }
        // Empty also when the element is not shown, so comparing with an empty string does not
        // prove that it is there.
        return {};
    }

    bool called(const QString& path) {
        return std::any_of(m_server->seen.begin(), m_server->seen.end(),
                           [&](const auto& r) { return r.path == path; });
    }

    void open(const QString& language) {
        m_engine = std::make_unique<QQmlEngine>();
        setUpEngine(*m_engine);
        // Language and context are set before the window is loaded, so the page finds both when it
        // is created.
        m_f->container->notifier(localeNotifierProvider).set(QLocale(language));
        ostrel::AppContext::provide(*m_engine, *m_f->container);
        m_window = loadWindow(*m_engine, kPageWindow);
        QVERIFY(m_window);
        // Authentication starts out loading; tests may touch the page only once that has settled.
        QTRY_VERIFY(!m_f->auth().isLoading());
    }

private slots:
    // The style has to be chosen before any QML that imports Controls is loaded, so it is set once
    // ahead of all tests.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    // A new server per test starts with no replies and an empty list of requests, which the checks
    // on seen rely on.
    void init() {
        m_server = std::make_unique<CannedHttpServer>();
        m_f = std::make_unique<Fixture>(m_server->baseUrl());
    }

    void cleanup() {
        m_window.reset();
        m_engine.reset();
        m_f.reset();
        m_server.reset();
    }

    void emptyFieldsShowBothErrors_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        QTest::newRow("en") << "en"
                            << "Enter your email"
                            << "Enter your password";
        QTest::newRow("es") << "es"
                            << "Introduce tu email"
                            << "Introduce tu contraseña";
    }
    void emptyFieldsShowBothErrors() {
        QFETCH(QString, language);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        open(language);
        tap("login.submit_button");
        QTRY_COMPARE(textOf("login.email_input.error"), emailError);
        QCOMPARE(textOf("login.password_input.error"), passwordError);
        // Gives a request sent by mistake time to arrive, since an immediate look at the list
        // could miss it.
        QTest::qWait(100);
        QVERIFY(m_server->seen.isEmpty());
    }

    void wrongPasswordShowsTheServiceMessage() {
        m_server->answer("/api/v1/auth/login",
                         CannedReply{403, R"({"message":"Account locked for 10 minutes"})", {}});
        open("en");
        type("login.email_input", "ana@x.es");
        type("login.password_input", "wrong-pw");
        tap("login.submit_button");
        QTRY_COMPARE(textOf("login.error_banner.message.0"),
                     QString("Account locked for 10 minutes"));
        QVERIFY(!m_f->signedIn());
        const auto body = m_server->seen.last().body;
        QVERIFY(body.contains("\"password\":\"wrong-pw\""));
        // The button must come back after a rejection so that the user can try again.
        QVERIFY(shownItem("login.submit_button")->property("interactive").toBool());
    }

    void codeDialogVerifiesAPastedCode() {
        // A login reply without tokens leads to the code dialog. It names no email here, so the
        // one in the verify request has to come from the form.
        m_server->answer("/api/v1/auth/login",
                         CannedReply{201, R"({"result":{"user":{"id":"u1"}}})", {}});
        m_server->answer("/api/v1/auth/verify-otp", CannedReply{200, kTokens, {}});
        open("en");
        type("login.email_input", "ana@x.es");
        type("login.password_input", "pw");
        tap("login.submit_button");
        QTRY_VERIFY(shownItem("login_otp.modal.barrier"));
        // Cleaned and put in upper case, this gives the six characters 4F7K2Q. A full code is sent
        // by itself, so no further tap follows the paste.
        QGuiApplication::clipboard()->setText(" 4f-7k 2q ");
        tap("login_otp.paste_button");
        QTRY_VERIFY(m_f->signedIn());
        // Searched by path, because signing in may be followed by other requests and the last one
        // need not be this.
        const auto verify =
            std::find_if(m_server->seen.begin(), m_server->seen.end(),
                         [](const auto& r) { return r.path.endsWith("verify-otp"); });
        QVERIFY(verify->body.contains("\"code\":\"4F7K2Q\""));
        QVERIFY(verify->body.contains("\"email\":\"ana@x.es\""));
        QTRY_VERIFY(!find(m_window.get(), "login_otp.modal.barrier"));
    }

    void codeDialogShowsARejectedCode() {
        m_server->answer("/api/v1/auth/login",
                         CannedReply{201, R"({"user":{"email":"ana@x.es"}})", {}});
        m_server->answer("/api/v1/auth/verify-otp",
                         CannedReply{400, R"({"message":"bad code"})", {}});
        open("en");
        type("login.email_input", "ana@x.es");
        type("login.password_input", "pw");
        tap("login.submit_button");
        // The only tap on a box: the other digits reach theirs because the focus moves on after
        // each key.
        tap("login_otp.digit_input.0");
        for (const char c : QByteArray("12345")) {
            QTest::keyClick(m_window.get(), c);
        }
        // Checked with five digits in, because the sixth sends the code and the rejection empties
        // the boxes.
        QCOMPARE(textOf("login_otp.digit_input.4"), QString("5"));
        QTest::keyClick(m_window.get(), '6');
        // The service's own "bad code" is not shown; the dialog has its own text for this reply.
        QTRY_COMPARE(textOf("login_otp.error"), QString("Incorrect or expired code"));
        QCOMPARE(textOf("login_otp.digit_input.0"), QString());
        QVERIFY(shownItem("login_otp.digit_input.0")->hasActiveFocus());

        tap("login_otp.modal.close_button");
        QTRY_VERIFY(!find(m_window.get(), "login_otp.modal.barrier"));
        QVERIFY(!m_f->signedIn());
        QVERIFY(shownItem("login.submit_button")->property("interactive").toBool());
    }

    // The browser opens the provider's page; the dialog polls until the time-out, then only the
    // manual attempt is left, and it still signs in.
    void externalDialogTimesOutAndOffersAManualAttempt() {
        m_server->answer("/api/v1/auth/external-login-url", CannedReply{200, kStart, {}});
        // The st1 in the path is the state from the start reply, and 404 stands for not signed in
        // yet.
        m_server->answer("/api/v1/auth/user-logged/st1", CannedReply{404, "{}", {}});
        open("en");
        tap("login.sso_google_button");
        QTRY_VERIFY(shownItem("external_login.modal.barrier"));
        QCOMPARE(m_f->openedUrls, QStringList{"https://idp.example/auth?s=1"});
        QVERIFY(shownItem("external_login.waiting"));

        m_f->timers->advance(4s);
        QTRY_VERIFY(called("/api/v1/auth/user-logged/st1"));
        m_f->timers->advance(180s);
        QTRY_VERIFY(shownItem("external_login.timeout"));
        QVERIFY(!shownItem("external_login.waiting"));
        QVERIFY(!m_f->signedIn());

        // Only once no poll is still on its way.
        QTRY_VERIFY(!shownItem("external_login.confirm_button")->property("loading").toBool());
        // Replaces the 404 for the same path. The polls have ended by now, so the tap below is
        // what fetches the tokens.
        m_server->answer("/api/v1/auth/user-logged/st1", CannedReply{200, kTokens, {}});
        tap("external_login.confirm_button");
        QTRY_VERIFY(m_f->signedIn());
        // The token reply names no provider, so "google" must have been kept from the button that
        // was tapped.
        QCOMPARE(m_f->auth().loggedIn()->user.externalProvider, std::optional<QString>("google"));
        QTRY_VERIFY(!find(m_window.get(), "external_login.modal.barrier"));
    }

    void expiredSessionNotice() {
        open("en");
        QVERIFY(!shownItem("login.error_banner.message.0"));
        // A session the service rejected ends as expired.
        auto& auth = m_f->auth();
        // Logging out waits until the initial loading is over, so that the two do not overlap.
        QTRY_VERIFY(!auth.isLoading());
        testsupport::awaitTask(auth.logout(true));
        QTRY_COMPARE(textOf("login.error_banner.message.0"),
                     QString("Your session has expired. Please sign in again."));
    }
};

// The window, the key events and the clipboard need a GUI application, which this macro creates.
QTEST_MAIN(TstLoginPage)
#include "tst_login_page.moc"
