// The registration, recovery and account-verified pages, loaded offscreen in the router and
// driven by their identifiers.

#include "ostrel_app/app_context.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/login/login_form.h"
#include "ostrel_app/features/register/forgot_password_notifier.h"
#include "ostrel_app/features/register/register_form_notifier.h"
#include "ostrel_app/router/app_router.h"
#include "ostrel_app/tests/register/fake_auth_api.h"
#include "ostrel_ui/src/translations.h"
#include "ostrel_ui/tests/ui_test_support.h"
#include "testsupport/app_harness.h"
#include "testsupport/canned_http_server.h"
#include "testsupport/manual_timer_source.h"
#include "testsupport/memory_secure_store.h"

#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

// Drives the public account pages the way a user would: by clicks and key presses sent to a real
// window, with the network, clock, browser and secure store replaced. For each test row init()
// builds the fakes and a container holding the overrides, then open() mounts the window for a
// language and moves the router to the page under test. The helpers tap(), type(), textOf() and
// bannerText() find items by name and wait for them through shown(). Tests then check three
// places: what the page shows, what the fakes recorded and what the container's providers hold.
// cleanup() takes the objects down before the next row.
Q_IMPORT_QML_PLUGIN(Ostrel_UiPlugin)
Q_IMPORT_QML_PLUGIN(Ostrel_AppPlugin)

using namespace uitest;
using namespace std::chrono_literals;
using ostrel::AppRouter;
using testsupport::CannedReply;

namespace {
// Not raw strings: moc would take the URL's slashes for a comment.
const QByteArray kExternalStart = "{\"url\":\"https://idp.example/auth?s=1\",\"state\":\"st1\"}";
// Same shape as the web answer above, with only the scheme changed, so a test that uses it differs
// in nothing but the kind of address.
const QByteArray kFileStart = "{\"url\":\"file:///etc/passwd\",\"state\":\"st1\"}";
// The adjacent literals join into one JSON object. It is the answer to the user-logged request
// once the sign-in has gone through.
const QByteArray kTokens =
    "{\"accessToken\":\"A1\",\"refreshToken\":\"R1\",\"user\":{\"id\":\"u1\","
    "\"name\":\"Ana\",\"email\":\"ana@x.es\"}}";
} // namespace

// Qt Test runs the private slots that return void and take no arguments. init() and cleanup() wrap
// every run, and a slot ending in _data feeds rows to the slot of the same name, so a test with
// two rows gets two fresh sets of fakes.
class TstRegistrationPages : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeAuthApi> m_api;
    std::shared_ptr<testsupport::ManualTimerSource> m_timers;
    std::unique_ptr<testsupport::AppHarness> m_harness;
    std::unique_ptr<testsupport::CannedHttpServer> m_service;
    // Filled by the urlOpenerProvider override in init(), in the order the app asked for
    // addresses.
    QStringList m_openedUrls;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Not owned here; open() sets it from the engine, so a test must call open() before using it.
    AppRouter* m_router = nullptr;

    // The language goes into the container before the window is mounted, so the page is built in
    // it from the start. A logged-out session first settles on /login, and the wait for that keeps
    // the start-up redirect from overriding the later go(). The last wait lets the router view
    // finish loading, so that helpers find the new page's items.
    void open(const QString& location, const QString& language = "en") {
        m_container->notifier(localeNotifierProvider).set(QLocale(language));
        m_window = testsupport::mountRootView(*m_engine, *m_container);
        QVERIFY(m_window);
        m_window->resize(1280, 900);
        m_router = testsupport::routerOf(*m_engine);
        QTRY_COMPARE(m_router->location(), QString("/login"));
        m_router->go(location);
        QCOMPARE(m_router->location(), location);
        QQuickItem* view = find(m_window.get(), "router_view");
        QTRY_VERIFY(!view->property("busy").toBool());
    }

    // Looks the item up again on each try, since it may not exist yet or may exist but be hidden.
    // It gives up after 5 s with a warning naming the item and returns nullptr. Checks that
    // something is absent therefore mostly use find() directly, which answers at once.
    QQuickItem* shown(const QString& name) {
        QQuickItem* item = nullptr;
        if (!QTest::qWaitFor([&] { return (item = find(m_window.get(), name)) && isShown(item); },
                             5000)) {
            qWarning() << "not shown:" << name;
            return nullptr;
        }
        return item;
    }

    // Scrolls the page so the item is inside the viewport, then clicks it.
    void tap(const QString& name, QPointF local = {-1, -1}) {
        QQuickItem* item = shown(name);
        QVERIFY2(item, qPrintable(name));
        if (QQuickItem* scroller = find(m_window.get(), "public_page.scroller")) {
            // The position is taken relative to the scroller's first child, not the window, to
            // give an offset that can serve as contentY.
            const QPointF inContent =
                item->mapToItem(scroller->childItems().first(), QPointF(0, 0));
            // Leaves 100 px above the item and stays within the scrollable range. With content
            // 1500 high in a view of 900, maxY is 600: an item at 500 scrolls to 400, one at 1400
            // stops at 600. Content shorter than the view gives a negative maxY, which the qMax
            // turns into 0.
            const qreal maxY = scroller->property("contentHeight").toReal() - scroller->height();
            scroller->setProperty("contentY", qBound(0.0, inContent.y() - 100, qMax(0.0, maxY)));
        }
        // Dialogs slide in: aim once the target stopped moving.
        QPointF last(-1, -1);
        // Ends when two readings 50 ms apart agree. The start value of (-1, -1) makes the first
        // pass run for an item at any ordinary position.
        while (item->mapToScene({0, 0}) != last) {
            last = item->mapToScene({0, 0});
            QTest::qWait(50);
        }
        click(m_window.get(), item, local);
    }

    // Composite inputs keep their editor in a child named with ".field"; plain ones are tapped
    // themselves. The tap gives the focus, because the keys are sent to the window and not to the
    // item. Text must stay within Latin-1, as toLatin1() turns any other character into 0.
    void type(const QString& name, const QString& text) {
        QQuickItem* field = find(m_window.get(), name + ".field");
        tap(field ? name + ".field" : name);
        for (const QChar c : text) {
            QTest::keyClick(m_window.get(), c.toLatin1());
        }
    }

    // The placeholder makes a comparison fail with a readable value when the item never appears.
    QString textOf(const QString& name) {
        QQuickItem* item = shown(name);
        return item ? item->property("text").toString() : QStringLiteral("<not shown>");
    }

    // The text of an inline error banner (the text item inside it).
    QString bannerText(int index) {
        QQuickItem* banner = shown(QStringLiteral("login.error_banner.message.%1").arg(index));
        const auto children = banner ? banner->childItems() : QList<QQuickItem*>{};
        for (QQuickItem* child : children) {
            if (!child->property("text").toString().isEmpty()) {
                return child->property("text").toString();
            }
        }
        return QStringLiteral("<no banner>");
    }

    // Leaves the form ready to submit. The birth date is typed as day, month, year: 06, 05 and
    // 1990 are later read back as 6 May 1990. Only the day is tapped; month and year rely on the
    // focus moving on after two digits, and the short wait gives the first move time to happen.
    void fillValidForm() {
        type("register.first_name_input", "Ana");
        type("register.last_name_input", "Garcia");
        type("register.email_input", "ana@example.org");
        type("register.birth_date_input", "06");
        QTest::qWait(20);
        for (const char c : QByteArray("05")) {
            QTest::keyClick(m_window.get(), c); // the focus moved on to the month
        }
        for (const char c : QByteArray("1990")) {
            QTest::keyClick(m_window.get(), c);
        }
        type("register.password_input", "Abcdef1!");
        type("register.repeat_password_input", "Abcdef1!");
        tap("register.privacy_checkbox");
        tap("register.cookies_checkbox");
        tap("register.terms_checkbox");
        // The text toggles its box too (tapped at its start, away from a link).
        tap("register.age_checkbox_label", QPointF(4, 8));
    }

private slots:
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded, so it is
    // set once ahead of all tests.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    // Builds everything up to the engine; the window waits for open(), which knows the language.
    // The api and timer fakes are kept as members as well as handed to the container, so that
    // tests can set answers, move time and read what was recorded.
    void init() {
        m_api = std::make_shared<FakeAuthApi>();
        m_timers = std::make_shared<testsupport::ManualTimerSource>();
        m_harness = std::make_unique<testsupport::AppHarness>();
        m_harness->session->setPhase(ostrel::AuthPhase::AuthLoggedOut);
        ProviderContainer::Options options{m_harness->overrides(), {}};
        options.overrides.push_back(
            authApiProvider.overrideWithValue(std::static_pointer_cast<AuthApi>(m_api)));
        options.overrides.push_back(
            timerSourceProvider.overrideWithValue(std::static_pointer_cast<TimerSource>(m_timers)));
        // Pins today's date, so that the applicant born on 6 May 1990 is 35 whenever the tests
        // run.
        options.overrides.push_back(registrationTodayProvider.overrideWithValue(
            std::function<QDate()>([] { return QDate(2026, 3, 14); })));
        // External sign-in: the real calls against a loopback service, a recording browser.
        m_service = std::make_unique<testsupport::CannedHttpServer>();
        // The list outlives a single test, so addresses from the previous one are dropped here.
        m_openedUrls.clear();
        options.overrides.push_back(externalLoginApiProvider.overrideWithValue(
            std::make_shared<ExternalLoginApi>(m_service->baseUrl())));
        // Records the address and reports success, so no real browser starts.
        options.overrides.push_back(urlOpenerProvider.overrideWithValue([this](const QUrl& url) {
            m_openedUrls << url.toString();
            return true;
        }));
        options.overrides.push_back(
            secureStoreProvider.overrideWithValue(std::static_pointer_cast<SecureStore>(
                std::make_shared<testsupport::MemorySecureStore>())));
        m_container = std::make_unique<ProviderContainer>(std::move(options));
        m_engine = std::make_unique<QQmlEngine>();
    }

    // The order matters: the window's items belong to the engine's QML, and the engine was mounted
    // with the container, so each goes before what it uses. The service goes last because the
    // container's login API points at its address.
    void cleanup() {
        m_window.reset();
        m_engine.reset();
        m_container.reset();
        m_harness.reset();
        m_service.reset();
    }

    void emptySubmitShowsEveryErrorWithoutACall_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("firstNameError");
        QTest::addColumn<QString>("consentError");

        QTest::newRow("en") << "en"
                            << "Enter your first name"
                            << "You must accept all the terms to continue";
        QTest::newRow("es") << "es"
                            << "Introduce tu nombre"
                            << "Debes aceptar todas las condiciones para continuar";
    }
    // The two texts that depend on the language are compared in full; for the other fields it is
    // enough that an error appears. The empty registrations list proves the form stopped before
    // calling the service.
    void emptySubmitShowsEveryErrorWithoutACall() {
        QFETCH(QString, language);
        QFETCH(QString, firstNameError);
        QFETCH(QString, consentError);
        open("/register", language);
        fprintf(stderr, "DEBUGY lang=%s tr=%s\n",
                qPrintable(ostrel::ui::Translations::of(m_engine.get())->language()),
                qPrintable(QCoreApplication::translate("Register", "Enter your first name")));
        tap("register.submit_button");
        fprintf(stderr, "DEBUGY lang=%s tr=%s\n",
                qPrintable(ostrel::ui::Translations::of(m_engine.get())->language()),
                qPrintable(QCoreApplication::translate("Register", "Enter your first name")));
        QCOMPARE(textOf("register.first_name_input.error"), firstNameError);
        QCOMPARE(textOf("register.consent_error"), consentError);
        QVERIFY(shown("register.last_name_input.error"));
        QVERIFY(shown("register.email_input.error"));
        QVERIFY(shown("register.birth_date_input.error"));
        QVERIFY(shown("register.password_input.error"));
        QVERIFY(shown("register.repeat_password_input.error"));
        QVERIFY(m_api->registrations.empty());
    }

    // The strength bar and the match indicator follow what is typed.
    void strengthAndMatchFollowTyping() {
        open("/register");
        QVERIFY(!isShown(find(m_window.get(), "register.password_strength")));
        // Eight characters with upper case, lower case and a digit rate as "Improvable"; the
        // symbol typed next lifts the same password to "Strong". The extra key needs no tap
        // because the field still has the focus.
        type("register.password_input", "Abcdef1x");
        QCOMPARE(textOf("register.password_strength.label"), QString("Improvable"));
        QTest::keyClick(m_window.get(), '!');
        QCOMPARE(textOf("register.password_strength.label"), QString("Strong"));

        // The first field now holds "Abcdef1x!", so the repeat differs by one character until the
        // last key is typed.
        type("register.repeat_password_input", "Abcdef1x");
        QQuickItem* match = shown("register.repeat_password_match");
        QVERIFY(match);
        QCOMPARE(match->property("matches").toBool(), false);
        QTest::keyClick(m_window.get(), '!');
        QTRY_COMPARE(match->property("matches").toBool(), true);
    }

    // A complete form registers, opens the verify dialog, and its "Sign in" leads to /login
    // with the form emptied.
    void registrationOpensVerifyDialogThenSignIn() {
        open("/register");
        fillValidForm();
        tap("register.submit_button");
        QVERIFY(shown("register_verify.login_button"));
        QCOMPARE(m_api->registrations.size(), std::size_t(1));
        const auto& sent = m_api->registrations.front();
        // Shows that the typed 06, 05, 1990 was read as day, month, year and not as month first.
        QCOMPARE(sent.birthdate, QDate(1990, 5, 6));
        QCOMPARE(sent.email, QString("ana@example.org"));
        QCOMPARE(sent.name, QString("Ana"));
        QCOMPARE(sent.surname, QString("Garcia"));
        QCOMPARE(sent.password, QString("Abcdef1!"));

        tap("register_verify.login_button");
        QTRY_COMPARE(m_router->location(), QString("/login"));
        // Comparing with a default-built state covers every field the state's equality looks at,
        // the passwords among them if it includes them.
        QCOMPARE(m_container->read(registerFormProvider), RegisterFormState{});
    }

    // The service's answer for a taken e-mail marks the field and shows the page error.
    void takenEmailMarksTheField() {
        // Set before the submit, so the fake throws when the registration call arrives.
        m_api->fail = [] { throw EmailAlreadyRegisteredException("taken"); };
        open("/register");
        fillValidForm();
        tap("register.submit_button");
        const QString taken = "An account with this email already exists";
        QCOMPARE(textOf("register.email_input.error"), taken);
        QCOMPARE(bannerText(0), taken);
        QVERIFY(!find(m_window.get(), "register_verify.login_button"));
        QCOMPARE(m_router->location(), QString("/register"));
    }

    // Looks for a request carrying the state "st1" from the canned start answer. It returns bool,
    // so Qt Test does not run it as a test although it stands among the slots.
    bool polled() const {
        return std::any_of(m_service->seen.cbegin(), m_service->seen.cend(),
                           [](const auto& r) { return r.path == "/api/v1/auth/user-logged/st1"; });
    }

    // The external sign-in waits in the sign-in page's dialog: instructions, polling, reopening
    // the browser, the 180 s time-out with its notice, then "I've signed in" still signs in.
    void externalSignInWaitsInTheDialog() {
        m_service->answer("/api/v1/auth/external-login-url", CannedReply{200, kExternalStart, {}});
        // The 404 stands for a sign-in not yet completed, which keeps the dialog waiting.
        m_service->answer("/api/v1/auth/user-logged/st1", CannedReply{404, "{}", {}});
        open("/register");
        tap("register.sso_google_button");
        QVERIFY(shown("external_login.modal.barrier"));
        QCOMPARE(m_openedUrls, QStringList{"https://idp.example/auth?s=1"});
        QVERIFY(shown("external_login.waiting"));
        QVERIFY(m_container->read(registerFormProvider).loading);

        tap("external_login.reopen_link");
        QTRY_COMPARE(m_openedUrls.size(), 2);
        // Time moves only by hand here: 4 s is enough to trigger a poll, and the request itself
        // still travels over the loopback, hence the retrying check. The next 180 s bring the
        // total to 184 s, past the time-out.
        m_timers->advance(4s);
        QTRY_VERIFY(polled());
        m_timers->advance(180s);
        QVERIFY(shown("external_login.timeout"));
        QVERIFY(!isShown(find(m_window.get(), "external_login.waiting")));
        QVERIFY(!m_container->notifier(authProvider).loggedIn());

        // The button must be idle before the answer is swapped and the button tapped, so that the
        // tap starts a new check which meets the tokens.
        QTRY_VERIFY(!shown("external_login.confirm_button")->property("loading").toBool());
        m_service->answer("/api/v1/auth/user-logged/st1", CannedReply{200, kTokens, {}});
        tap("external_login.confirm_button");
        QTRY_VERIFY(m_container->notifier(authProvider).loggedIn());
        QTRY_VERIFY(!find(m_window.get(), "external_login.modal.barrier"));
        QTRY_VERIFY(!m_container->read(registerFormProvider).loading);
    }

    // Closing the dialog cancels: the form is usable again and shows no error.
    void externalSignInCancelled() {
        m_service->answer("/api/v1/auth/external-login-url", CannedReply{200, kExternalStart, {}});
        m_service->answer("/api/v1/auth/user-logged/st1", CannedReply{404, "{}", {}});
        open("/register");
        tap("register.sso_microsoft_button");
        QVERIFY(shown("external_login.modal.barrier"));
        tap("external_login.modal.close_button");
        QTRY_VERIFY(!find(m_window.get(), "external_login.modal.barrier"));
        QTRY_VERIFY(!m_container->read(registerFormProvider).loading);
        QVERIFY(!m_container->read(registerFormProvider).errorMessage);
        // Counted only after the dialog is gone and loading has ended. The 10 s step is well
        // beyond the 4 s that sets off a poll in the test above, and the 50 ms of real time lets a
        // stray request reach the service.
        const qsizetype asked = m_service->seen.size();
        m_timers->advance(10s);
        QTest::qWait(50);
        QCOMPARE(m_service->seen.size(), asked); // no poll after the dialog closed
        QVERIFY(!m_container->notifier(authProvider).loggedIn());
    }

    // Only a web page is handed to the browser.
    void externalSignInRefusesANonWebAddress() {
        m_service->answer("/api/v1/auth/external-login-url", CannedReply{200, kFileStart, {}});
        open("/register");
        tap("register.sso_google_button");
        QCOMPARE(bannerText(0), QString("We couldn't open the browser."));
        QVERIFY(m_openedUrls.isEmpty());
        QVERIFY(!find(m_window.get(), "external_login.modal.barrier"));
    }

    // A malformed e-mail shows the timed error and sends nothing; 4 s later it is gone.
    void recoveryMalformedEmailShowsTimedError() {
        open("/forgot-password");
        type("forgot_password.email_input", "ana@example");
        tap("forgot_password.submit_button");
        QCOMPARE(bannerText(0), QString("Enter a valid email"));
        QVERIFY(m_api->resetRequests.empty());
        // Moves the manual clock, so the test does not really wait 4 s. The message is read from
        // the provider, not from the banner.
        m_timers->advance(4s);
        QVERIFY(!m_container->read(forgotPasswordFormProvider).errorMessage);
    }

    // An empty address is reported under the field itself, unlike a malformed one, which goes to
    // the banner.
    void recoveryEmptyEmailMarksTheField() {
        open("/forgot-password", "es");
        tap("forgot_password.submit_button");
        QCOMPARE(textOf("forgot_password.email_input.error"), QString("Introduce tu email"));
        QVERIFY(m_api->resetRequests.empty());
    }

    // A sent link shows the success body and the confirmation; accepting leads to /login.
    void recoverySentConfirmsThenSignIn() {
        open("/forgot-password");
        type("forgot_password.email_input", "ana@example.org");
        tap("forgot_password.submit_button");
        QVERIFY(shown("forgot_password_message.accept_button"));
        // Comparing the whole list checks the address and also that the request was sent exactly
        // once.
        QCOMPARE(m_api->resetRequests, std::vector<QString>{"ana@example.org"});
        QVERIFY(shown("forgot_password.success_message"));
        tap("forgot_password_message.accept_button");
        QTRY_COMPARE(m_router->location(), QString("/login"));
    }

    // Each row starts from a newly mounted recovery page, so the links do not depend on each
    // other's navigation.
    void recoveryLinks_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("target");
        QTest::newRow("back to sign in") << "forgot_password.back_to_login_link"
                                         << "/login";
        QTest::newRow("sign up") << "forgot_password.register_link"
                                 << "/register";
    }
    void recoveryLinks() {
        QFETCH(QString, link);
        QFETCH(QString, target);
        open("/forgot-password");
        tap(link);
        QTRY_COMPARE(m_router->location(), target);
    }

    void accountVerified_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << "en"
                            << "Your account has been verified successfully. You can now sign in "
                               "and start using the platform.";
        // Qt Test decodes row literals as UTF-8 into the QString column, so the accented letter
        // compares correctly only if this source is saved as UTF-8.
        QTest::newRow("es") << "es"
                            << "Tu cuenta ha sido verificada correctamente. Ya puedes iniciar "
                               "sesión y comenzar a usar la plataforma.";
    }
    // The page opens while logged out, as open() checks that the location stays as asked.
    void accountVerified() {
        QFETCH(QString, language);
        QFETCH(QString, message);
        open("/account-verified", language);
        QCOMPARE(textOf("account_verified.message"), message);
        tap("account_verified.login_button");
        QTRY_COMPARE(m_router->location(), QString("/login"));
    }
};

// Supplies main(), which creates the application and runs the class. The moc output is included
// below because a class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TstRegistrationPages)
#include "tst_registration_pages.moc"
