/*
 * Runs the login form's submit procedure against the fakes and checks the form state, the session,
 * the stored password and the loading overlay afterwards. A test sets the client's answers, gives
 * the dialog host an action where a dialog is expected, fills the form and awaits submit. Dialogs
 * are acted on from the event loop while submit is suspended, so the wait has to keep that loop
 * running. Each test function and data row gets a new fixture, and nothing carries over.
 */
#include "login_test_support.h"

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/loading_overlay_provider.h"
#include "ostrel_app/features/biometrics/biometric_setup_flow.h"
#include "testsupport/await_task.h"

#include <QTest>

using namespace logintest;
using testsupport::awaitTask;

namespace {
const QString kEmail = QStringLiteral("ana@x.es");

using Thrower = std::function<void()>;
} // namespace

// Makes the function type known to the metatype system, through which the failure column stores
// and fetches its values.
Q_DECLARE_METATYPE(Thrower)

// The sign-in procedure over the session manager, with the dialogs answered by the test.
class TstLoginFlows : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    std::shared_ptr<FakeDialogHost> host;
    // Held for the whole test. The callback ignores the state; what counts is that the form
    // provider has a listener.
    ProviderSubscription formWatch;

    LoginFormNotifier& form() { return f->container->notifier(loginFormProvider); }
    // Must be back at 0 after submit, whether it succeeded, failed or was cancelled; a leftover
    // count would keep the overlay up.
    int overlayCount() { return f->container->read(loadingOverlayProvider); }

    void fill(const QString& email, const QString& password) {
        form().setEmail(email);
        form().setPassword(password);
    }

private slots:
    void init() {
        f = std::make_unique<Fixture>();
        host = std::make_shared<FakeDialogHost>();
        formWatch = f->container->listen(
            loginFormProvider, [](const LoginFormState&) {}, true);
        // Restoring the session runs asynchronously, so a test that began earlier could mix its
        // sign-in with the restore.
        QTRY_VERIFY(!f->auth().isLoading());
    }
    void cleanup() {
        // The subscription came from the container, so it is released before the fixture that owns
        // the container.
        formWatch = {};
        host.reset();
        f.reset();
    }

    void emptyFieldsAskWithoutACall() {
        awaitTask(form().submit(host));
        QCOMPARE(form().state().emailError, std::optional<QString>("Enter your email"));
        QCOMPARE(form().state().passwordError, std::optional<QString>("Enter your password"));
        // An empty list shows that submit stopped at its own check and did not reach the client.
        QVERIFY(f->api->passwordsTried.isEmpty());
        QCOMPARE(overlayCount(), 0);

        // Typing clears the errors.
        form().setEmail(kEmail);
        // Only the email was typed, yet both errors must go.
        QVERIFY(!form().state().emailError && !form().state().passwordError);
    }

    // Words sent by the service are shown as they are; an empty or missing text falls back to the
    // general message. The two network rows differ: with a request address the user is told to
    // check the connection, with an empty one that the build has no server configured.
    void failureMessages_data() {
        QTest::addColumn<Thrower>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("rejected with the service's words")
            << Thrower([] { throw InvalidCredentialsException("Cuenta bloqueada"); })
            << "Cuenta bloqueada";
        QTest::newRow("rejected without words")
            << Thrower([] { throw InvalidCredentialsException(""); })
            << "Invalid email or password";
        QTest::newRow("service error")
            << Thrower([] { throw ostrel::ApiException(500, QString("Mantenimiento")); })
            << "Mantenimiento";
        QTest::newRow("service error without words")
            << Thrower([] { throw ostrel::ApiException(502, std::nullopt); })
            << "Invalid email or password";
        QTest::newRow("unreachable") << Thrower([] {
            throw ostrel::NetworkException("http://127.0.0.1:9/api/v1/auth/login", "refused");
        }) << "Couldn't reach the server. Check your connection and try again.";
        QTest::newRow("no service address")
            << Thrower([] { throw ostrel::NetworkException("", "missing OSTREL_API_BASE_URL"); })
            << "This build has no server address configured. Tell support: it was built without "
               "its environment variables.";
        QTest::newRow("anything else") << Thrower([] { throw AuthFormatException("no tokens"); })
                                       << "Invalid email or password";
    }
    void failureMessages() {
        QFETCH(Thrower, failure);
        QFETCH(QString, message);
        // The exception leaves through the client's task, so submit meets it at the point where it
        // awaits the answer. The return after it only satisfies the return type.
        f->api->onSignIn = [failure](const QString&, const QString&) -> LoginResponse {
            failure();
            return {};
        };
        // Both fields must be filled, or submit would stop at the empty-field check and never see
        // the failure.
        fill(kEmail, "pw");
        awaitTask(form().submit(host));
        QCOMPARE(form().state().errorMessage, std::optional<QString>(message));
        QVERIFY(!form().state().loading);
        QCOMPARE(overlayCount(), 0);
        QVERIFY(!f->signedIn());
        QVERIFY(host->kinds.isEmpty());
    }

    // Signing in with a code: the dialog verifies it, the session is stored, and the first
    // password sign-in leaves the biometric offer for the shell.
    void twoFactorSignIn() {
        AuthUser pending;
        pending.email = kEmail;
        pending.enabled2FA = true;
        // The client reports the need for a code by throwing, and the exception carries the
        // pending user whose email the verification uses.
        f->api->onSignIn = [pending](const QString&, const QString&) -> LoginResponse {
            throw TwoFactorRequiredException(pending);
        };
        f->api->onVerify = [](const QString& code, const QString& email) -> LoginResponse {
            // Accepts upper case only, while the test pastes "k7q2x9". Success therefore shows
            // that the entry converts the code before sending it.
            if (code != "K7Q2X9") {
                throw InvalidOtpException("");
            }
            return session(email);
        };
        // Starts at -1, a value no count takes, so the later comparison with 0 also fails if the
        // dialog never opened. Zero means the overlay was lifted while the dialog waited for
        // input.
        int overlayWhileDialog = -1;
        host->act = [&](const QString& kind, DialogEntry* entry) {
            overlayWhileDialog = overlayCount();
            // On a mismatch this returns from the lambda before the cast below, which is valid
            // only for the code dialog's entry.
            QCOMPARE(kind, QString("otp"));
            static_cast<OtpEntry*>(entry)->paste("k7q2x9");
        };
        fill(kEmail, "pw");
        awaitTask(form().submit(host));
        QVERIFY(f->signedIn());
        QCOMPARE(f->api->codesTried, QStringList{"K7Q2X9"});
        QCOMPARE(overlayWhileDialog, 0);
        QCOMPARE(overlayCount(), 0);
        QVERIFY(!form().state().loading);
        QVERIFY(f->secure->items.contains("auth.access_token"));
        const auto offer = f->container->read(biometricOfferProvider);
        // Checked before it is dereferenced on the next line.
        QVERIFY(offer);
        QCOMPARE(offer->email, kEmail);
    }

    void closingTheCodeDialogCancels() {
        AuthUser pending;
        pending.email = kEmail;
        f->api->onSignIn = [pending](const QString&, const QString&) -> LoginResponse {
            throw TwoFactorRequiredException(pending);
        };
        // Closes the entry without a code. Submit must treat this as a cancellation: no session,
        // no error message and no biometric offer, with loading and overlay released.
        host->act = [](const QString&, DialogEntry* entry) { entry->close(false); };
        fill(kEmail, "pw");
        awaitTask(form().submit(host));
        QVERIFY(!f->signedIn());
        QVERIFY(!form().state().loading);
        QVERIFY(!form().state().errorMessage);
        QCOMPARE(overlayCount(), 0);
        QVERIFY(!f->container->read(biometricOfferProvider));
    }

    // No offer once it was shown, or when biometric sign-in is already set up.
    void offerOnlyTheFirstTime() {
        f->api->onSignIn = [](const QString& email, const QString&) { return session(email); };
        // Marked before signing in, because submit decides about the offer as part of a successful
        // sign-in.
        f->container->notifier(biometricSetupSeenProvider).markSeen();
        fill(kEmail, "pw");
        awaitTask(form().submit(host));
        QVERIFY(f->signedIn());
        QVERIFY(!f->container->read(biometricOfferProvider));
        // The mark must also reach the settings, so that it still holds after a restart.
        QCOMPARE(f->prefs->value("vault.offer_dismissed").toBool(), true);
    }

    // The biometric shortcut used a password the service no longer takes: the password dialog
    // replaces the error, and the new password is kept for the next time.
    void staleStoredPasswordIsRepaired() {
        const auto service = f->container->read(biometricLoginProvider);
        // Puts the outdated password into the keyring. This succeeds because the biometric fake
        // passes by default.
        QVERIFY(awaitTask(service->enable(StoredCredential{kEmail, "old"}, "reason")));
        f->api->onSignIn = [](const QString& email, const QString& password) -> LoginResponse {
            if (password != "new") {
                throw InvalidCredentialsException("");
            }
            return session(email);
        };
        QStringList errorsSeen;
        host->act = [&](const QString& kind, DialogEntry* entry) {
            QCOMPARE(kind, QString("password"));
            auto* confirm = static_cast<PasswordConfirmEntry*>(entry);
            // The entry is also the connection's context object, so the connection ends with it
            // and the captured pointer is not used afterwards.
            QObject::connect(confirm, &PasswordConfirmEntry::changed, confirm, [&, confirm] {
                // Ignores changes during an attempt and those without an error. Once "still-old"
                // is refused the error text appears, and the handler records it and submits "new".
                if (!confirm->submitting() && !confirm->errorText().isEmpty()) {
                    errorsSeen << confirm->errorText();
                    confirm->submit("new");
                }
            });
            confirm->submit("still-old");
        };
        fill(kEmail, "old");
        // The second argument marks the password as coming from the biometric store; without it a
        // rejection ends as a plain message and no dialog opens.
        awaitTask(form().submit(host, StoredCredential{kEmail, "old"}));
        QVERIFY(f->signedIn());
        // One error only: the refusal of "old" opened the dialog instead of showing a message,
        // "still-old" gave this text, and "new" was accepted.
        QCOMPARE(errorsSeen, QStringList{"Invalid email or password"});
        QVERIFY(!form().state().errorMessage);
        QCOMPARE(overlayCount(), 0);
        // Reads the credential back through the biometric service, which shows that the keyring
        // itself now holds the new password.
        QCOMPARE(awaitTask(service->unlock("reason"))->password, QString("new"));
        QCOMPARE(host->banners.size(), 1);
        QCOMPARE(host->banners.first().first, QString("Password updated on this device"));
    }

    // Without the biometric shortcut a rejected password is an ordinary message.
    void typedPasswordRejectedIsAMessage() {
        f->api->onSignIn = [](const QString&, const QString&) -> LoginResponse {
            throw InvalidCredentialsException("");
        };
        fill(kEmail, "bad");
        awaitTask(form().submit(host));
        // No stored credential was passed to submit, so the same rejection that opens the password
        // dialog above must open none here.
        QVERIFY(host->kinds.isEmpty());
        QCOMPARE(form().state().errorMessage, std::optional<QString>("Invalid email or password"));
    }
};

// No window is created, so a core application is enough; it supplies the event loop that the
// dialog timers and awaited tasks need.
QTEST_GUILESS_MAIN(TstLoginFlows)
#include "tst_login_flows.moc"
