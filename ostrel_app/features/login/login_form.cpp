/*
 * Runs the sign-in flows behind the login form: e-mail with password, an optional one-time code,
 * an external provider in the browser, and replacing a rejected stored password. LoginFormNotifier
 * holds the form state and starts the flows, while the free coroutines do the work and talk to the
 * user through an AuthDialogHost. Failures travel as exceptions up to the notifier, which turns
 * them into form text; callbacks running inside a dialog return their text instead. The page, the
 * notifier or the container may go away during any wait, so coroutines take arguments by value,
 * hold weak pointers and check them again after a co_await.
 */
#include "ostrel_app/features/login/login_form.h"

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/loading_overlay_provider.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/biometrics/biometric_login_service.h"

#include <QCoreApplication>
#include <QDesktopServices>

using ostrel::ApiException;
using ostrel::NetworkException;

namespace {

QString invalidCredentials() {
    return QCoreApplication::translate("Login", "Invalid email or password");
}

QString couldNotVerify() {
    return QCoreApplication::translate("Otp", "Couldn't verify the code. Try again later.");
}

QString couldNotComplete() {
    return QCoreApplication::translate("ExternalLogin",
                                       "We couldn't complete the sign-in. Please try again.");
}

void openInBrowser(const UrlOpener& opener, const QString& url) {
    // Only a web page: a file or custom-scheme address from the service would start something
    // other than the browser.
    const QUrl target(url);
    const bool web = target.isValid() && !target.host().isEmpty() &&
                     (target.scheme() == u"https" || target.scheme() == u"http");
    if (!web) {
        throw ExternalLoginBrowserException(url);
    }
    bool opened = false;
    try {
        // Calling an empty std::function would throw, so an unset opener is counted as "not
        // opened" instead.
        opened = opener && opener(target);
    } catch (const std::exception& error) {
        qCWarning(lcAuth).noquote()
            << "[ExternalLogin] could not open browser:" << typeid(error).name();
        throw ExternalLoginBrowserException(url);
    }
    if (!opened) {
        throw ExternalLoginBrowserException(url);
    }
}

// The co_return makes this a coroutine, so an exception from openInBrowser() is stored in the task
// and reaches whoever awaits it, not the code that calls the function. The by-value parameters
// live in the coroutine frame.
QCoro::Task<> reopenBrowser(UrlOpener opener, QString url) {
    openInBrowser(opener, url);
    co_return;
}

// Makes one attempt to fetch the session and reports each outcome as a value: a default attempt
// once signed in, {true, no text} while the sign-in is still pending, and {false, text} on
// failure. The waiting dialog calls it through the callback built in runExternalLoginFlow().
QCoro::Task<ExternalLoginAttempt> attemptExternal(std::shared_ptr<ExternalLoginApi> api,
                                                  QPointer<AuthNotifier> auth, QString state,
                                                  QString wireName) {
    try {
        const LoginResponse response = co_await api->fetchSession(state);
        // The notifier may have been destroyed while the request ran, and without it there is
        // nothing to adopt the session.
        if (!auth) {
            co_return ExternalLoginAttempt{false, couldNotComplete()};
        }
        co_await auth->adoptSession(response.markedExternal(wireName));
        co_return ExternalLoginAttempt{};
    } catch (const ExternalLoginPendingException&) {
        // Pending is an expected answer and not an error, so it is neither logged nor given a
        // text.
        co_return ExternalLoginAttempt{true, std::nullopt};
    } catch (const NetworkException& error) {
        // The URL carries the sign-in state: only the kind of failure is logged.
        qCWarning(lcAuth).noquote() << "[ExternalLogin] network error: NetworkException";
        co_return ExternalLoginAttempt{false, networkErrorMessage(error.url())};
    } catch (const ApiException& error) {
        qCWarning(lcAuth).noquote()
            << "[ExternalLogin] backend error: ApiException" << error.statusCode();
        // A missing message and an empty one are folded together, so both fall back to the general
        // text.
        const QString message = error.message().value_or(QString());
        co_return ExternalLoginAttempt{false, message.isEmpty() ? couldNotComplete() : message};
    } catch (const std::exception& error) {
        qCWarning(lcAuth).noquote() << "[ExternalLogin] unexpected error:" << typeid(error).name();
        co_return ExternalLoginAttempt{false, couldNotComplete()};
    }
}

// Callback of the password dialog: a returned text says what went wrong, and nullopt means the
// step is finished. Whether the new password was really kept is reported separately through
// *stored, which updateStaleCredentialFlow() reads after the dialog closes.
QCoro::Task<std::optional<QString>> submitStalePassword(std::shared_ptr<AuthDialogHost> host,
                                                        QPointer<ProviderContainer> container,
                                                        QString email, QString password,
                                                        std::shared_ptr<bool> stored) {
    bool signedIn = false;
    std::exception_ptr failure;
    try {
        signedIn = co_await signInWithCodeDialog(host, container, email, password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const InvalidCredentialsException&) {
            co_return invalidCredentials();
        } catch (const ApiException& error) {
            const QString message = error.message().value_or(QString());
            co_return message.isEmpty() ? couldNotVerify() : message;
        } catch (const std::exception& error) {
            qCWarning(lcAuth).noquote()
                << "[Login] stored password update failed:" << typeid(error).name();
            co_return couldNotVerify();
        }
    }
    // No exception but also no session, for example because the code dialog was closed without a
    // code. The stored password is left untouched, since the new one has not been confirmed by a
    // sign-in.
    if (!signedIn) {
        co_return QCoreApplication::translate("Login", "Verify the code to save the new password");
    }
    if (!container) {
        // The sign-in succeeded but the service can no longer be reached; *stored stays false, so
        // no success banner follows.
        co_return std::nullopt;
    }
    const auto service = container->read(biometricLoginProvider);
    bool kept = true;
    try {
        // This runs only after the sign-in succeeded, so an unverified password is never written
        // over the old one.
        co_await service->refreshPassword(email, password);
    } catch (const std::exception& error) {
        kept = false;
        qCWarning(lcAuth).noquote()
            << "[Login] stored password update failed:" << typeid(error).name();
    }
    // C++ does not allow co_await inside a catch handler, so the flag carries the failure out to
    // where disable() can be awaited.
    if (!kept) {
        // The old password must not stay behind the fingerprint button.
        try {
            co_await service->disable();
        } catch (const std::exception&) {
        }
    }
    *stored = kept;
    // No text is returned even when saving failed, because the sign-in itself worked. In that case
    // *stored is false and the banner is left out.
    co_return std::nullopt;
}

} // namespace

// Email, password and loading keep their old value when not passed, but the three error fields are
// taken as they come. From {email "a", passwordError set}, a change of only password to "x" gives
// email "a", password "x" and no error.
LoginFormState LoginFormState::copyWith(const Changes& changes) const {
    LoginFormState next;
    next.email = changes.email.value_or(email);
    next.password = changes.password.value_or(password);
    next.loading = changes.loading.value_or(loading);
    next.emailError = changes.emailError;
    next.passwordError = changes.passwordError;
    next.errorMessage = changes.errorMessage;
    return next;
}

// Both checks run without an early return, so two empty fields produce two messages at once.
LoginFieldErrors validateLoginForm(const QString& email, const QString& password) {
    LoginFieldErrors errors;
    if (email.isEmpty()) {
        errors.emailError = QCoreApplication::translate("Login", "Enter your email");
    }
    if (password.isEmpty()) {
        errors.passwordError = QCoreApplication::translate("Login", "Enter your password");
    }
    return errors;
}

QString networkErrorMessage(const QString& url) {
    if (url.isEmpty()) {
        return QCoreApplication::translate(
            "Login", "This build has no server address configured. Tell support: it was built "
                     "without its environment variables.");
    }
    return QCoreApplication::translate(
        "Login", "Couldn't reach the server. Check your connection and try again.");
}

// Rethrows the exception to pick a text by its type, so the pointer must not be null; submit()
// calls this only after a failure was captured. Handlers are tried from top to bottom, so the
// specific types have to stay above std::exception. Types without a handler of their own end in
// the invalid-credentials text.
QString loginErrorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const InvalidCredentialsException& e) {
        qCWarning(lcAuth).noquote() << "[Login] unexpected error: InvalidCredentialsException";
        return e.message.isEmpty() ? invalidCredentials() : e.message;
    } catch (const NetworkException& e) {
        qCWarning(lcAuth).noquote() << "[Login] network error:" << e.toString();
        return networkErrorMessage(e.url());
    } catch (const ApiException& e) {
        // A reply text of a credential call may echo what was sent: the status only.
        qCWarning(lcAuth).noquote() << "[Login] unexpected error: ApiException" << e.statusCode();
        const QString message = e.message().value_or(QString());
        return message.isEmpty() ? invalidCredentials() : message;
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "[Login] unexpected error:" << typeid(e).name();
        return invalidCredentials();
    } catch (...) {
        qCWarning(lcAuth).noquote() << "[Login] unexpected error: unknown";
        return invalidCredentials();
    }
}

// Rethrows the same exception twice, which an exception_ptr permits: the first pass only logs the
// kind, the second only picks the text. The pointer must not be null. The label fills the
// provider's name into the text and the log.
QString externalLoginErrorMessage(std::exception_ptr error, const QString& label) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // Only the kind: a browser failure's text would carry the sign-in URL and its state.
        qCWarning(lcAuth).noquote()
            << "[ExternalLogin]" << label << "start failed:" << typeid(e).name();
    } catch (...) {
        qCWarning(lcAuth).noquote() << "[ExternalLogin]" << label << "start failed: unknown";
    }
    try {
        std::rethrow_exception(error);
    } catch (const ExternalLoginBrowserException&) {
        return QCoreApplication::translate("ExternalLogin", "We couldn't open the browser.");
    } catch (const ExternalLoginUnavailableException&) {
        return QCoreApplication::translate("ExternalLogin",
                                           "Signing in with %1 isn't available right now.")
            .arg(label);
    } catch (const NetworkException& e) {
        return networkErrorMessage(e.url());
    } catch (const ApiException& e) {
        const QString message = e.message().value_or(QString());
        return message.isEmpty() ? couldNotComplete() : message;
    } catch (...) {
        return couldNotComplete();
    }
}

// The boolean from QDesktopServices::openUrl is passed through, and openInBrowser() turns false
// into an exception.
const Provider<UrlOpener> urlOpenerProvider(
    QStringLiteral("urlOpenerProvider"),
    [](Ref) -> UrlOpener { return [](const QUrl& url) { return QDesktopServices::openUrl(url); }; },
    Lifetime::KeepAlive);

const Provider<ExternalLoginTiming> externalLoginTimingProvider(
    QStringLiteral("externalLoginTimingProvider"), [](Ref) { return ExternalLoginTiming{}; },
    Lifetime::KeepAlive);

// Shows the code dialog for a user whose password was already accepted as far as the second
// factor. Returns false at once if the notifier is gone, because the challenge is built on it.
QCoro::Task<bool> runOtpChallenge(std::shared_ptr<AuthDialogHost> host,
                                  std::shared_ptr<AuthApi> api, QPointer<AuthNotifier> notifier,
                                  QString password, AuthUser user) {
    if (!notifier) {
        co_return false;
    }
    auto challenge = std::make_shared<OtpChallenge>(*api, *notifier, password, user);
    // Both callbacks share one challenge, so a resend and a later verify work on the same object.
    // They also capture api without calling it: the challenge was built from *api and not from the
    // shared pointer, so these captures keep the API object alive for the entry.
    auto entry = makeDialogEntry<OtpEntry>(
        [challenge, api](QString code) { return challenge->verify(std::move(code)); },
        [challenge, api]() { return challenge->resend(); });
    // A dialog closed without a result gives an invalid QVariant, whose toBool() is false.
    const QVariant result = co_await host->show(QStringLiteral("otp"), entry);
    co_return result.toBool();
}

// Tries the plain login first and opens the code dialog only when TwoFactorRequiredException asks
// for it. Other exceptions pass through to the caller, so false means "not signed in, but nothing
// to report".
QCoro::Task<bool> signInWithCodeDialog(std::shared_ptr<AuthDialogHost> host,
                                       QPointer<ProviderContainer> container, QString email,
                                       QString password) {
    if (!container) {
        co_return false;
    }
    QPointer<AuthNotifier> auth = &container->notifier(authProvider);
    // Read before the login is awaited, because the container may be gone by the time the code
    // dialog needs it.
    const auto api = container->read(authApiProvider);
    std::optional<AuthUser> challengeUser;
    try {
        co_await auth->login(email, password);
        co_return true;
    } catch (const TwoFactorRequiredException& required) {
        // The user is copied out of the handler because the dialog has to be awaited, and co_await
        // is not allowed inside a catch block.
        challengeUser = required.user;
    }
    // submit() has put up the loading overlay by now; it has to go before the code dialog asks for
    // input.
    if (container) {
        container->notifier(loadingOverlayProvider).hide();
    }
    if (!host->isShown()) {
        co_return false;
    }
    co_return co_await runOtpChallenge(host, api, auth, password, *challengeUser);
}

// Failures up to and including opening the browser are thrown to submitExternal() and shown on the
// form. Once the waiting dialog is up, attemptExternal() returns failures of the session request
// as values for the dialog instead.
QCoro::Task<bool> runExternalLoginFlow(std::shared_ptr<AuthDialogHost> host,
                                       QPointer<ProviderContainer> container,
                                       ExternalLoginType type) {
    if (!container) {
        co_return false;
    }
    // Everything needed from the container is read before the first co_await, so the rest of the
    // flow does not touch it again.
    const auto api = container->read(externalLoginApiProvider);
    QPointer<AuthNotifier> auth = &container->notifier(authProvider);
    const UrlOpener opener = container->read(urlOpenerProvider);
    const auto timers = container->read(timerSourceProvider);
    const ExternalLoginTiming timing = container->read(externalLoginTimingProvider);

    const ExternalLoginStart start = co_await api->requestLoginUrl(type);
    openInBrowser(opener, start.url);
    // The page may have been left while the login URL was requested, and then there is nowhere to
    // show the waiting dialog.
    if (!host->isShown()) {
        co_return false;
    }
    const QString wire = externalLoginWireName(type);
    const QString state = start.state;
    const QString url = start.url;
    // The callbacks capture copies, not references to locals. The first asks for the session
    // belonging to this start's state, the second opens the same URL again, so reopening does not
    // begin a new sign-in.
    auto entry = makeDialogEntry<ExternalLoginWait>(
        externalLoginLabel(type),
        [api, auth, state, wire]() { return attemptExternal(api, auth, state, wire); },
        [opener, url]() { return reopenBrowser(opener, url); }, timers, timing);
    const QVariant result = co_await host->show(QStringLiteral("external"), entry);
    co_return result.toBool();
}

LoginFormNotifier::LoginFormNotifier(QPointer<ProviderContainer> container)
    : StateNotifier<LoginFormState>(LoginFormState{})
    , m_container(std::move(container)) {}

// Passing only the e-mail also clears the field errors and the form message, so typing removes the
// texts of the last attempt. setPassword() does the same.
void LoginFormNotifier::setEmail(const QString& email) {
    setState(state().copyWith({.email = email}));
}

void LoginFormNotifier::setPassword(const QString& password) {
    setState(state().copyWith({.password = password}));
}

// Returns the typed pair only when the biometric set-up has not been seen yet and no configuration
// exists. The seen flag is tested first, which spares the service call once it is set.
QCoro::Task<std::optional<StoredCredential>>
LoginFormNotifier::pendingBiometricOffer(QString email, QString password) {
    QPointer<ProviderContainer> container = m_container;
    if (!container || container->read(biometricSetupSeenProvider)) {
        co_return std::nullopt;
    }
    const auto service = container->read(biometricLoginProvider);
    if (co_await service->config()) {
        co_return std::nullopt;
    }
    co_return StoredCredential{email, password};
}

// Runs one password sign-in from validation to the final form state. The e-mail and password are
// copied at the start, so edits made during the waits do not change what is sent. With stored set,
// a rejected password leads to the update dialog instead of an error text.
QCoro::Task<> LoginFormNotifier::submit(std::shared_ptr<AuthDialogHost> host,
                                        std::optional<StoredCredential> stored) {
    const LivenessToken alive = aliveToken();
    QPointer<ProviderContainer> container = m_container;
    const QString email = state().email;
    const QString password = state().password;
    if (state().loading) {
        co_return;
    }
    const LoginFieldErrors errors = validateLoginForm(email, password);
    if (!errors.valid()) {
        setState(state().copyWith(
            {.emailError = errors.emailError, .passwordError = errors.passwordError}));
        co_return;
    }

    std::optional<StoredCredential> offer;
    // A failed check only costs the offer of biometric set-up; the sign-in goes on with offer
    // empty.
    try {
        offer = co_await pendingBiometricOffer(email, password);
    } catch (const std::exception& error) {
        qCWarning(lcAuth).noquote()
            << "[Login] biometric offer check failed:" << typeid(error).name();
    }
    // alive has to be tested before state() or setState() is used again, since the notifier may
    // have been dropped during the wait.
    if (!alive || !container || !host->isShown()) {
        co_return;
    }

    setState(state().copyWith({.loading = true}));
    QPointer<ostrel::LoadingOverlayNotifier> overlay = &container->notifier(loadingOverlayProvider);
    overlay->show();

    bool signedIn = false;
    std::exception_ptr failure;
    try {
        signedIn = co_await signInWithCodeDialog(host, container, email, password);
    } catch (...) {
        failure = std::current_exception();
    }

    bool repairStored = false;
    if (!failure) {
        if (alive) {
            setState(state().copyWith({.loading = false}));
        }
        // This depends on the container and not on alive, because a successful sign-in may already
        // have dropped the form. The offer is published only now, so a pair that failed to sign in
        // is never offered for storing.
        if (signedIn && offer && container) {
            container->notifier(biometricOfferProvider).set(offer);
        }
    } else {
        bool invalidCredentials = false;
        try {
            std::rethrow_exception(failure);
        } catch (const InvalidCredentialsException&) {
            invalidCredentials = true;
        } catch (...) {
        }
        // Only a rejected password that came from biometric storage is repaired, and only while a
        // page can show the dialog. A network failure with the same pair takes the other branch
        // and leaves the stored one alone.
        if (invalidCredentials && stored && host->isShown()) {
            repairStored = true;
            if (alive) {
                setState(state().copyWith({.loading = false}));
            }
            // The overlay has to be gone before the password dialog opens. No form error is set on
            // this path, since the dialog takes over.
            if (overlay) {
                overlay->hide();
            }
        } else if (alive) {
            setState(
                state().copyWith({.loading = false, .errorMessage = loginErrorMessage(failure)}));
        }
    }
    if (repairStored) {
        co_await updateStaleCredentialFlow(host, container, stored->email);
    }
    // A direct sign-in and an ordinary failure arrive here with the overlay still showing. The
    // weak pointer covers a container destroyed in the meantime.
    if (overlay) {
        overlay->hide();
    }
}

// The flag is shared because two coroutines use it: submitStalePassword() writes it from the
// dialog's callback and this one reads it afterwards. It starts false, so a dialog closed without
// a sign-in shows no banner.
QCoro::Task<> updateStaleCredentialFlow(std::shared_ptr<AuthDialogHost> host,
                                        QPointer<ProviderContainer> container, QString email) {
    auto stored = std::make_shared<bool>(false);
    auto entry = makeDialogEntry<PasswordConfirmEntry>(
        email, [host, container, email, stored](QString password) {
            return submitStalePassword(host, container, email, std::move(password), stored);
        });
    const QVariant result = co_await host->show(QStringLiteral("password"), entry);
    // A true result alone is not enough: the sign-in may have succeeded while saving the password
    // failed, and then *stored is false.
    if (result.toBool() && *stored && host->isShown()) {
        host->showBanner(QCoreApplication::translate("Login", "Password updated on this device"),
                         false);
    }
}

// Uses the same loading flag as submit(), so neither starts while the other has it set. The flow's
// boolean is ignored: closing the waiting dialog just makes the form usable again, without an
// error text.
QCoro::Task<> LoginFormNotifier::submitExternal(std::shared_ptr<AuthDialogHost> host,
                                                ExternalLoginType type) {
    const LivenessToken alive = aliveToken();
    QPointer<ProviderContainer> container = m_container;
    if (state().loading) {
        co_return;
    }
    setState(state().copyWith({.loading = true}));
    std::exception_ptr failure;
    try {
        co_await runExternalLoginFlow(host, container, type);
    } catch (...) {
        failure = std::current_exception();
    }
    // The wait can last as long as the user stays in the browser, so the notifier may be gone; its
    // state must not be touched then.
    if (!alive) {
        co_return;
    }
    if (failure) {
        setState(state().copyWith(
            {.loading = false,
             .errorMessage = externalLoginErrorMessage(failure, externalLoginLabel(type))}));
    } else {
        setState(state().copyWith({.loading = false}));
    }
}

const NotifierProvider<LoginFormNotifier>
    loginFormProvider(QStringLiteral("loginFormProvider"), [](Ref ref) {
        return std::make_unique<LoginFormNotifier>(&ref.container());
    });
