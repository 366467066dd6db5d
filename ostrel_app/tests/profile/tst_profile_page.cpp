// The profile page offscreen, signed in through the session manager (with a fake sign-in
// service) and with the account calls going to a loopback service; driven by its identifiers
// at the three layout classes and in both languages.

#include "ostrel_app/app_context.h"
#include "ostrel_app/core/locale_aware_api_client.h"
#include "ostrel_app/tests/login/login_test_support.h"
#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"
#include "testsupport/page_driver.h"

#include <nlohmann/json.hpp>

#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

// Tests the page alone in a small window, with everything rebuilt for each test row. init starts a
// loopback server that answers the account calls with success; a test may replace an answer before
// it calls open, which signs in if needed, sets the language and loads the page. Account calls
// travel over HTTP and are recorded by the server, while sign-ins go to the fixture's fake, which
// records the passwords tried. The tests act through the page driver, then compare the page with
// those records, the session and the secure store.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

using namespace std::chrono_literals;
using logintest::Fixture;
using testsupport::awaitTask;
using testsupport::CannedHttpServer;
using testsupport::CannedReply;

namespace {

const QString kEmail = QStringLiteral("ana@example.org");
const QString kOld = QStringLiteral("Old-pass1");
const QString kNew = QStringLiteral("New-pass1!");

// Splices the width into the QML source: 420 gives "width: 420; height: 900". The window holds the
// profile page and nothing else, with no router or top bar around it.
QByteArray pageWindow(int width) {
    return QByteArray(R"(
import QtQuick
import Ostrel.App
Window {
    width: )") +
           QByteArray::number(width) +
           R"(; height: 900
    ProfilePage { anchors.fill: parent }
}
)";
}

// Parses with exceptions off: a malformed body gives a discarded value, which fails the caller's
// comparison instead of throwing out of the test.
nlohmann::json bodyOf(const testsupport::SeenRequest& request) {
    return nlohmann::json::parse(request.body.toStdString(), nullptr, false);
}

} // namespace

class TstProfilePage : public QObject {
    Q_OBJECT

    std::unique_ptr<CannedHttpServer> m_server;
    // Null until signIn has run; open uses that to decide whether to sign in itself.
    std::unique_ptr<Fixture> m_f;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    testsupport::PageDriver m_page;

    // Adds the same prefix as calls(), so tests name a path the same way in both:
    // "/user/update-user" is served at "/api/v1/user/update-user". Called again for a path, it
    // replaces the answer set in init.
    void answer(const QString& path, int status, const QByteArray& body) {
        m_server->answer(QStringLiteral("/api/v1") + path, CannedReply{status, body, {}});
    }

    // Returns the matching requests in the order they arrived, or an empty list. Tests check its
    // size to catch a call sent twice or one that should not have been sent.
    QList<testsupport::SeenRequest> calls(const QString& path) const {
        QList<testsupport::SeenRequest> found;
        for (const auto& request : m_server->seen) {
            if (request.path == "/api/v1" + path) {
                found << request;
            }
        }
        return found;
    }

    // Signed in as Ana (password account unless `external` names a provider).
    void signIn(const QString& name = "Ana", const QString& external = {}) {
        // Taken as a string before the fixture is built, because the override below runs later and
        // captures it by value.
        const QString base = m_server->baseUrl();
        m_f = std::make_unique<Fixture>(
            std::nullopt, std::vector<Override>{localeAwareApiClientProvider.overrideWith(
                              [base](Ref ref, std::optional<QString> accessToken) {
                                  // Token and language still come from the session and the
                                  // container, as in the app; the address is that of the loopback
                                  // server.
                                  ostrel::ApiClientOptions client;
                                  client.accessToken = std::move(accessToken);
                                  client.baseUrl = base;
                                  client.languageCode = ref.watch(appLanguageCodeProvider);
                                  return std::make_shared<ostrel::ApiClient>(client);
                              })});
        // Captures by value because it runs again after signIn has returned: a password change
        // signs in anew and must get the same user back.
        m_f->api->onSignIn = [name, external](const QString& email, const QString&) {
            LoginResponse response = logintest::session(email);
            response.user.name = name;
            // An empty `external` leaves the field as the test session made it, which is how a
            // password account is set up.
            if (!external.isEmpty()) {
                response.user.externalProvider = external;
            }
            return response;
        };
        // The session manager starts out loading; the sign-in waits until that has ended.
        QTRY_VERIFY(!m_f->auth().isLoading());
        awaitTask(m_f->auth().login(kEmail, kOld));
        QVERIFY(m_f->signedIn());
        // The sign-in above has recorded kOld. Emptying the list lets a test compare it with just
        // the attempts that the page causes.
        m_f->api->passwordsTried.clear();
    }

    // Signs in as Ana with a password account unless the test has already done so; a test that
    // needs another name or provider calls signIn first.
    void open(int width = 1280, const QString& language = "en") {
        if (!m_f) {
            signIn();
        }
        // Set before the page is loaded, so its first texts are already in the right language.
        m_f->container->notifier(localeNotifierProvider).set(QLocale(language));
        m_engine = std::make_unique<QQmlEngine>();
        uitest::setUpEngine(*m_engine);
        // Has to come before loadWindow, which creates the page that uses the container.
        ostrel::AppContext::provide(*m_engine, *m_f->container);
        m_window = uitest::loadWindow(*m_engine, pageWindow(width));
        QVERIFY(m_window);
        m_page.window = m_window.get();
        QVERIFY(m_page.shown("profile.screen"));
    }

    // Looks for a success banner first and for an error only after that wait, so reading an error
    // can take about two seconds longer. The marker text makes a failed comparison say that no
    // banner came.
    QString bannerText() const {
        QQuickItem* banner = m_page.shown("banner.success", 2000);
        if (!banner) {
            banner = m_page.shown("banner.error", 2000);
        }
        return banner ? banner->property("message").toString() : QStringLiteral("<no banner>");
    }

    // Typing adds to what a field holds, so the fields should be empty on entry. Focus ends in the
    // repeat field, so a following Enter is pressed there.
    void fillPasswords(const QString& current, const QString& next, const QString& repeat) {
        QVERIFY(m_page.type("change_password.old_input", current));
        QVERIFY(m_page.type("change_password.new_input", next));
        QVERIFY(m_page.type("change_password.confirm_input", repeat));
    }

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    // Runs before each data row as well as each test, so an answer replaced by one row does not
    // reach the next.
    void init() {
        m_server = std::make_unique<CannedHttpServer>();
        answer("/user/update-user", 200, R"({"message":"ok"})");
        answer("/user/update-password", 200, R"({"message":"ok"})");
        answer("/user/delete-active-user", 200, R"({"message":"ok"})");
    }

    // Each object goes before the one it relies on: the window before its engine, the engine
    // before the container it was given, and the fixture with its clients before the server.
    void cleanup() {
        m_window.reset();
        m_engine.reset();
        m_f.reset();
        m_server.reset();
    }

    // Password accounts get "Change password" and the biometric card; external ones the
    // provider's notice instead. Compact: "Change password" on its own row.
    void accountKinds_data() {
        // An empty `external` stands for a password account, and its `notice` is then empty and
        // not compared. The widths give the three layouts: 420 compact, 860 tablet, 1280 expanded.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("external");
        QTest::addColumn<QString>("notice");

        QTest::newRow("password, compact") << 420 << "en"
                                           << ""
                                           << "";
        QTest::newRow("password, tablet") << 860 << "es"
                                          << ""
                                          << "";
        QTest::newRow("password, expanded") << 1280 << "en"
                                            << ""
                                            << "";
        QTest::newRow("google, compact")
            << 420 << "en"
            << "google"
            << "You sign in with Google, so your password and biometric sign-in are managed from "
               "your Google account.";
        QTest::newRow("microsoft, es")
            << 1280 << "es"
            << "microsoft"
            << "Inicias sesión con Microsoft, así que tu contraseña y el acceso biométrico se "
               "gestionan desde tu cuenta de Microsoft.";
        // A provider the page has no name for gets the general wording instead of its raw
        // identifier.
        QTest::newRow("unknown provider")
            << 860 << "en"
            << "okta"
            << "You sign in with an external provider, so your password and biometric sign-in "
               "are managed from that account.";
    }
    void accountKinds() {
        QFETCH(int, width);
        QFETCH(QString, language);
        QFETCH(QString, external);
        QFETCH(QString, notice);
        // Has to precede open, which would otherwise sign in with a password account.
        signIn("Ana", external);
        open(width, language);
        QCOMPARE(m_page.accessible("profile.screen", "name").toString(),
                 language == "es" ? QString("Perfil") : QString("Profile"));
        // The rows and the edit and delete buttons are expected for every kind of account; the
        // branches below check what differs.
        QCOMPARE(m_page.textOf("profile.email_row.value"), kEmail);
        QCOMPARE(m_page.textOf("profile.name_row.value"), QString("Ana"));
        QVERIFY(m_page.shown("profile.delete_button"));
        QVERIFY(m_page.shown("profile.edit_button"));
        if (external.isEmpty()) {
            QVERIFY(m_page.shown("biometric.profile.button"));
            // Something that must be absent gets only a short wait, since the full wait would be
            // spent on every passing run.
            QVERIFY(!m_page.shown("profile.account_notice", 100));
            const QRectF edit = m_page.sceneRect("profile.edit_button");
            const QRectF change = m_page.sceneRect("profile.change_password_button");
            const QRectF remove = m_page.sceneRect("profile.delete_button");
            // Compares centres, so the two buttons may differ in height and still count as being
            // on one row. This holds at all widths.
            QVERIFY(qAbs(remove.center().y() - edit.center().y()) < 1);
            // Of the widths used, only 420 is below 760: there the password button lies under the
            // edit button, while at 860 and 1280 it stands to its right with the same top edge.
            if (width < 760) {
                QVERIFY(change.top() > edit.bottom());
            } else {
                QCOMPARE(change.top(), edit.top());
                QVERIFY(change.left() > edit.right());
            }
        } else {
            QCOMPARE(m_page.textOf("profile.account_notice"), notice);
            QVERIFY(!m_page.shown("profile.change_password_button", 100));
            QVERIFY(!m_page.shown("biometric.profile.button", 100));
        }
    }

    // An empty name shows the placeholder, dimmed.
    void emptyNameShowsPlaceholder() {
        // The session is made here because the one open would create has the name "Ana".
        signIn("");
        open(860, "es");
        QCOMPARE(m_page.textOf("profile.name_row.value"), QString("(Nombre_usuario)"));
    }

    // The new name goes to the service, the session's user and the page, without signing out.
    void renameSavesTheTrimmedName() {
        open(1280);
        QVERIFY(m_page.tap("profile.edit_button"));
        QVERIFY(m_page.shown("edit_profile.modal.barrier"));
        QCOMPARE(m_page.textOf("edit_profile.name_input.field"), QString("Ana"));
        // Nothing has been changed yet, so there is nothing to save.
        QVERIFY(!m_page.interactive("edit_profile.save_button"));
        // The same name with spaces around it is no change.
        QVERIFY(m_page.type("edit_profile.name_input", "  "));
        // The field now holds "Ana" and two spaces, which trims back to the current name.
        QVERIFY(!m_page.interactive("edit_profile.save_button"));
        // Typing would otherwise add to the old text. The new entry, "  Ana Maria ", must reach
        // the service as "Ana Maria".
        m_page.clearFocused();
        QVERIFY(m_page.type("edit_profile.name_input", "  Ana Maria "));
        QVERIFY(m_page.interactive("edit_profile.save_button"));
        QVERIFY(m_page.tap("edit_profile.save_button"));

        // Waiting for the banner also makes sure the service has answered before the requests are
        // counted.
        QCOMPARE(bannerText(), QString("Profile updated successfully"));
        const auto updates = calls("/user/update-user");
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.first().method, QByteArray("PUT"));
        // Compares the whole body, so an extra field would fail as well as a wrong name.
        QVERIFY(bodyOf(updates.first()) == nlohmann::json({{"name", "Ana Maria"}}));
        // The token of the test session, which shows that the overridden client still sends the
        // session's own.
        QCOMPARE(updates.first().header("Authorization"), QByteArray("Bearer A-u1"));
        QTRY_COMPARE(m_page.textOf("profile.name_row.value"), QString("Ana Maria"));
        QVERIFY(m_f->signedIn());
        // The session's user is changed in place: the same session now carries the new name.
        QCOMPARE(m_f->auth().loggedIn()->user.name, QString("Ana Maria"));
    }

    // Enter on an emptied name asks for one; typing clears the message.
    void renameNeedsAName() {
        open(420, "es");
        QVERIFY(m_page.tap("profile.edit_button"));
        QVERIFY(m_page.tap("edit_profile.name_input.field"));
        m_page.clearFocused();
        // Enter tries to save and brings up the message.
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(m_page.textOf("edit_profile.name_input.error"),
                 QString("El nombre es obligatorio"));
        QTest::keyClick(m_window.get(), 'B');
        QTRY_VERIFY(!m_page.shown("edit_profile.name_input.error", 100));
        QVERIFY(m_page.tap("edit_profile.cancel_button"));
        QTRY_VERIFY(!m_page.shown("edit_profile.modal.barrier", 0));
        // Neither Enter on the empty field nor Cancel may send anything.
        QVERIFY(calls("/user/update-user").isEmpty());
    }

    // A message from the service is shown as it is; without one the page falls back to its own
    // text in the current language.
    void renameFailureShowsABanner_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("banner");

        QTest::newRow("service message")
            << 400 << QByteArray(R"({"message":"Name too long"})") << "en"
            << "Name too long";
        QTest::newRow("no message") << 500 << QByteArray("{}") << "en"
                                    << "Error updating profile";
        QTest::newRow("no message, es") << 500 << QByteArray("{}") << "es"
                                        << "Error al actualizar el perfil";
    }
    void renameFailureShowsABanner() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, language);
        QFETCH(QString, banner);
        // Replaces the success answer from init before the page can make the call.
        answer("/user/update-user", status, body);
        open(860, language);
        QVERIFY(m_page.tap("profile.edit_button"));
        // Added to the name already in the field, giving "Anax", which differs from "Ana" and so
        // enables the button.
        QVERIFY(m_page.type("edit_profile.name_input", "x"));
        QVERIFY(m_page.tap("edit_profile.save_button"));
        QVERIFY(m_page.shown("banner.error"));
        QCOMPARE(bannerText(), banner);
        // The refused name must reach neither the page nor the session.
        QCOMPARE(m_page.textOf("profile.name_row.value"), QString("Ana"));
        QCOMPARE(m_f->auth().loggedIn()->user.name, QString("Ana"));
    }

    // Field errors on save, then the change: the service call, a new sign-in with the new
    // password, the stored biometric pair updated, and the confirmation 250 ms later.
    void changePassword() {
        open(1280);
        // Stores a pair with the old password first, so that the later check can tell an updated
        // pair from one left alone.
        awaitTask(m_f->container->read(biometricLoginProvider)
                      ->enable(StoredCredential{kEmail, kOld}, QStringLiteral("test")));
        QVERIFY(m_page.tap("profile.change_password_button"));
        QVERIFY(m_page.shown("change_password.modal.barrier"));
        QVERIFY(!m_page.interactive("change_password.save_button"));
        // Enter in the repeat field saves: every empty field is marked.
        QVERIFY(m_page.tap("change_password.confirm_input.field"));
        // The save button is disabled at this point, but Enter still runs the checks and so shows
        // which fields are missing.
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(m_page.textOf("change_password.old_input.error"),
                 QString("This field is required"));
        QCOMPARE(m_page.textOf("change_password.new_input.error"),
                 QString("This field is required"));
        // Seven characters are too few.
        fillPasswords(kOld, "Abcde1!", "Abcde1!");
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(m_page.textOf("change_password.new_input.error"),
                 QString("Password must be at least 8 characters"));
        // The two entries agree although both are too short: the match mark judges equality only,
        // while the button also needs the length.
        QVERIFY(!m_page.interactive("change_password.save_button"));
        QVERIFY(m_page.shown("change_password.match"));
        QCOMPARE(m_page.find("change_password.match")->property("matches").toBool(), true);

        QVERIFY(m_page.tap("change_password.new_input.field"));
        // Makes the new password "Abcde1!2", eight characters, which clears its error. The repeat
        // is still "Abcde1!", so the match mark turns false.
        QTest::keyClick(m_window.get(), '2');
        QTRY_VERIFY(!m_page.shown("change_password.new_input.error", 100));
        QCOMPARE(m_page.find("change_password.match")->property("matches").toBool(), false);
        QVERIFY(m_page.tap("change_password.confirm_input.field"));
        // The same character in the repeat field makes both equal again, and now nothing keeps the
        // button disabled.
        QTest::keyClick(m_window.get(), '2');
        QTRY_VERIFY(m_page.interactive("change_password.save_button"));
        QVERIFY(m_page.tap("change_password.save_button"));

        // The dialog closes once the change has gone through, so the requests and the stored pair
        // are read after it.
        QTRY_VERIFY(!m_page.shown("change_password.modal.barrier", 0));
        const auto updates = calls("/user/update-password");
        QCOMPARE(updates.size(), 1);
        QVERIFY(bodyOf(updates.first()) ==
                nlohmann::json({{"oldPassword", "Old-pass1"}, {"newPassword", "Abcde1!2"}}));
        // The list was emptied after the first sign-in, so this single entry is the new sign-in
        // made with the new password.
        QCOMPARE(m_f->api->passwordsTried, QStringList{"Abcde1!2"});
        // Read straight from the fixture's secure store, not through the provider that wrote it.
        const StoredCredential stored =
            StoredCredential::fromJsonText(m_f->secure->items.value("biometric.credential"));
        QCOMPARE(stored.password, QString("Abcde1!2"));

        // Real time does not move the fixture's timers; this pause only gives a dialog that opens
        // too early the chance to show. Advancing the timers by 250 ms then brings it up.
        QTest::qWait(100);
        QVERIFY(!m_page.shown("password_changed.modal.barrier", 0));
        m_f->timers->advance(250ms);
        QVERIFY(m_page.shown("password_changed.modal.barrier"));
        QVERIFY(m_page.tap("password_changed.accept_button"));
        QTRY_VERIFY(!m_page.shown("password_changed.modal.barrier", 0));
        QVERIFY(m_f->signedIn());
    }

    // A 400 without a message is taken to mean a wrong current password. A message from the
    // service is shown without its prefix: "Exception: Password too common" becomes "Password too
    // common".
    void changePasswordFailure_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");

        QTest::newRow("400 without message") << 400 << QByteArray("{}") << "en"
                                             << "Current password is incorrect";
        QTest::newRow("400 without message, es") << 400 << QByteArray("{}") << "es"
                                                 << "Contraseña actual incorrecta";
        QTest::newRow("prefixed message")
            << 400 << QByteArray(R"({"message":"Exception: Password too common"})") << "en"
            << "Password too common";
    }
    void changePasswordFailure() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        answer("/user/update-password", status, body);
        open(420, language);
        QVERIFY(m_page.tap("profile.change_password_button"));
        fillPasswords(kOld, kNew, kNew);
        QVERIFY(m_page.tap("change_password.save_button"));
        // The dialog stays open with the error in it, and the button stays enabled for another
        // attempt.
        QTRY_COMPARE(m_page.textOf("change_password.error"), shown);
        QVERIFY(m_page.interactive("change_password.save_button"));
        // After a refused change the page must not try to sign in with the new password.
        QVERIFY(m_f->api->passwordsTried.isEmpty());
        // Typing clears the error.
        QVERIFY(m_page.tap("change_password.old_input.field"));
        QTest::keyClick(m_window.get(), 'x');
        QTRY_VERIFY(!m_page.shown("change_password.error", 100));
    }

    // The typed e-mail, trimmed and in any case, enables "Accept"; the account goes, and with
    // it the session, the device token and the stored biometric pair.
    void deleteAccount() {
        open(860);
        // Fills the store with the biometric entries and, below, a device token, so that their
        // absence at the end means they were removed.
        awaitTask(m_f->container->read(biometricLoginProvider)
                      ->enable(StoredCredential{kEmail, kOld}, QStringLiteral("test")));
        m_f->secure->items.insert("device.scope_token", "scope");
        QVERIFY(m_page.tap("profile.delete_button"));
        QVERIFY(m_page.shown("delete_profile.modal.barrier"));
        QVERIFY(!m_page.interactive("delete_profile.accept_button"));
        // Differs from the account's address only in its ending, .com instead of .org, so a near
        // match is not enough.
        QVERIFY(m_page.type("delete_profile.email_input", "ana@example.com"));
        QVERIFY(!m_page.interactive("delete_profile.accept_button"));
        // The button is disabled, but Enter shows the reason.
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(m_page.textOf("delete_profile.email_input.error"),
                 QString("The email does not match your account"));
        m_page.clearFocused();
        QVERIFY(m_page.type("delete_profile.email_input", " ANA@Example.ORG "));
        QVERIFY(!m_page.shown("delete_profile.email_input.error", 100));
        QVERIFY(m_page.interactive("delete_profile.accept_button"));
        QVERIFY(m_page.tap("delete_profile.accept_button"));

        // The session ends only after the service has accepted the deletion, so this wait comes
        // before the request and the store are checked.
        QTRY_VERIFY(!m_f->signedIn());
        const auto deletions = calls("/user/delete-active-user");
        QCOMPARE(deletions.size(), 1);
        QCOMPARE(deletions.first().method, QByteArray("DELETE"));
        QVERIFY(!m_f->secure->items.contains("biometric.credential"));
        QVERIFY(!m_f->secure->items.contains("biometric.method"));
        QVERIFY(!m_f->secure->items.contains("device.scope_token"));
    }

    // As with renaming, the service's own message wins over the page's translated text.
    void deleteFailureKeepsTheAccount_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");

        QTest::newRow("no message") << 500 << QByteArray("{}") << "en"
                                    << "The profile could not be deleted";
        QTest::newRow("no message, es") << 500 << QByteArray("{}") << "es"
                                        << "No se pudo eliminar el perfil";
        QTest::newRow("service message") << 409 << QByteArray(R"({"message":"Try later"})") << "en"
                                         << "Try later";
    }
    void deleteFailureKeepsTheAccount() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        answer("/user/delete-active-user", status, body);
        open(1280, language);
        QVERIFY(m_page.tap("profile.delete_button"));
        // The exact address, so the button is enabled and the call is really made; the failure
        // then comes from the service.
        QVERIFY(m_page.type("delete_profile.email_input", kEmail));
        QVERIFY(m_page.tap("delete_profile.accept_button"));
        QTRY_COMPARE(m_page.textOf("delete_profile.error"), shown);
        // A failed deletion must leave the user signed in.
        QVERIFY(m_f->signedIn());
        // The dialog has to be usable again after the failed call, so that the user can leave it.
        QVERIFY(m_page.interactive("delete_profile.cancel_button"));
        QVERIFY(m_page.tap("delete_profile.cancel_button"));
        QTRY_VERIFY(!m_page.shown("delete_profile.modal.barrier", 0));
    }
};

QTEST_MAIN(TstProfilePage)
#include "tst_profile_page.moc"
