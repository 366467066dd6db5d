/*
 * Runs the dialogs that turn biometric sign-in on or off and gathers the credential that enabling
 * needs. handleBiometricOffer() wraps showBiometricSetup() for the one-time offer;
 * showBiometricSetup() takes the pair from its argument, from unlock() or from
 * confirmPasswordForBiometrics(), whose dialog passes the typed text to checkPassword(). The
 * window or the container can go away during an await, which is why host->isShown() and the
 * container pointer are tested again between steps.
 */
#include "ostrel_app/features/biometrics/biometric_setup_flow.h"

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/biometrics/biometric_login_service.h"
#include "ostrel_app/features/login/login_form.h"

#include <QCoreApplication>

namespace {

QString couldNotVerify() {
    return QCoreApplication::translate("Otp", "Couldn't verify the code. Try again later.");
}

// Returns nullopt when the password was accepted and otherwise the text that explains the refusal.
// The password itself leaves through the shared string, which is written only after login() or the
// code challenge has succeeded.
QCoro::Task<std::optional<QString>> checkPassword(std::shared_ptr<AuthDialogHost> host,
                                                  QPointer<ProviderContainer> container,
                                                  QString email, QString password,
                                                  std::shared_ptr<QString> accepted) {
    if (!container) {
        co_return couldNotVerify();
    }
    QPointer<AuthNotifier> auth = &container->notifier(authProvider);
    const auto api = container->read(authApiProvider);
    std::optional<AuthUser> challengeUser;
    // co_await is not allowed inside a catch handler, so the handlers only record the outcome and
    // the code challenge runs after them.
    std::exception_ptr failure;
    try {
        co_await auth->login(email, password);
        *accepted = password;
        co_return std::nullopt;
    } catch (const TwoFactorRequiredException& required) {
        challengeUser = required.user;
    } catch (...) {
        failure = std::current_exception();
    }
    if (challengeUser) {
        // login() may have taken a while; a challenge is not opened on a host that has closed
        // since.
        if (!host->isShown()) {
            co_return couldNotVerify();
        }
        const bool verified = co_await runOtpChallenge(host, api, auth, password, *challengeUser);
        if (!verified) {
            co_return QCoreApplication::translate("Biometrics",
                                                  "Verify the code to turn on biometrics");
        }
        *accepted = password;
        co_return std::nullopt;
    }
    try {
        // Rethrown only to sort the failure by type and turn it into text. An exception that
        // matches none of the handlers goes on to the caller.
        std::rethrow_exception(failure);
    } catch (const InvalidCredentialsException&) {
        co_return QCoreApplication::translate("Login", "Invalid email or password");
    } catch (const ostrel::ApiException& error) {
        const QString message = error.message().value_or(QString());
        // A missing and an empty server message are treated alike: both fall back to the general
        // text.
        co_return message.isEmpty() ? couldNotVerify() : message;
    } catch (const std::exception& error) {
        qCWarning(lcBiometrics).noquote()
            << "[Biometrics] password confirmation failed:" << typeid(error).name();
        co_return couldNotVerify();
    }
}

} // namespace

QCoro::Task<std::optional<StoredCredential>>
confirmPasswordForBiometrics(std::shared_ptr<AuthDialogHost> host,
                             QPointer<ProviderContainer> container) {
    if (!container) {
        co_return std::nullopt;
    }
    const auto user = container->read(userProvider);
    if (!user || user->email.isEmpty()) {
        co_return std::nullopt;
    }
    const QString email = user->email;
    // Shared by this frame and the dialog callback, so checkPassword() can hand back the password
    // that passed while the dialog's own result stays a plain yes or no.
    auto accepted = std::make_shared<QString>();
    auto entry = makeDialogEntry<PasswordConfirmEntry>(
        email,
        [host, container, email, accepted](QString password) {
            return checkPassword(host, container, email, std::move(password), accepted);
        },
        QCoreApplication::translate("Biometrics", "Confirm your password"),
        QCoreApplication::translate(
            "Biometrics",
            "Enter your account password so it can be stored on this device and unlocked with "
            "your biometrics."),
        QCoreApplication::translate("Biometrics", "Confirm"));
    const QVariant result = co_await host->show(QStringLiteral("password"), entry);
    // A dismissed dialog gives a variant that converts to false. The second test makes sure that
    // no pair with an empty password is returned.
    if (!result.toBool() || accepted->isEmpty()) {
        co_return std::nullopt;
    }
    co_return StoredCredential{email, *accepted};
}

QCoro::Task<> showBiometricSetup(std::shared_ptr<AuthDialogHost> host,
                                 QPointer<ProviderContainer> container,
                                 std::optional<StoredCredential> credential,
                                 bool skipWhenUnavailable) {
    if (!container) {
        co_return;
    }
    // Accounts of an external provider have no password to keep.
    const auto user = container->read(userProvider);
    if (user && user->externalProvider) {
        co_return;
    }
    const auto service = container->read(biometricLoginProvider);
    const BiometricStatus status = co_await service->status();
    // Any one reason is enough to go on: with a configuration but no available method the dialog
    // still opens, so that biometric sign-in can be turned off.
    if (skipWhenUnavailable && !status.config && !status.available()) {
        co_return;
    }
    if (!host->isShown()) {
        co_return;
    }
    auto entry =
        makeDialogEntry<BiometricSetupEntry>(status.available(), status.config.has_value());
    const QVariant choice = co_await host->show(QStringLiteral("biometric_setup"), entry);
    // Three outcomes are told apart: an invalid variant means no choice and changes nothing, true
    // asks to turn biometrics on, false to turn them off.
    if (!choice.isValid() || !host->isShown() || !container) {
        co_return;
    }

    if (choice.toBool()) {
        // Already in the state that enable() would produce. A configuration with another method,
        // such as fingerprint, continues and is rewritten as deviceDefault.
        if (status.config && status.config->method == BiometricMethod::deviceDefault) {
            co_return;
        }
        std::optional<StoredCredential> pair = credential;
        // Sources in order of effort for the user: the pair passed in, then the stored one after a
        // prompt, then a typed password. A refused unlock() leaves the pair empty and so leads to
        // the password dialog.
        if (!pair && status.config) {
            pair = co_await service->unlock(
                QCoreApplication::translate("Biometrics", "Authenticate to sign in"));
        }
        if (!pair && host->isShown()) {
            pair = co_await confirmPasswordForBiometrics(host, container);
        }
        if (!pair) {
            co_return;
        }
        const bool enabled = co_await service->enable(
            *pair,
            QCoreApplication::translate("Biometrics", "Authenticate to turn on biometric sign-in"));
        // Invalidated whether or not enabling succeeded, so the next reader gets the state as it
        // is in storage.
        if (container) {
            container->invalidate(biometricStatusProvider);
        }
        if (host->isShown()) {
            host->showBanner(
                enabled ? QCoreApplication::translate("Biometrics", "Biometric sign-in enabled")
                        : QCoreApplication::translate("Biometrics",
                                                      "Couldn't turn on biometric sign-in"),
                !enabled);
        }
        co_return;
    }

    // The user chose off. Without a configuration there is nothing to remove, and no banner
    // appears.
    if (status.config) {
        co_await service->disable();
        if (container) {
            container->invalidate(biometricStatusProvider);
        }
        if (host->isShown()) {
            host->showBanner(
                QCoreApplication::translate("Biometrics", "Biometric sign-in disabled"), false);
        }
    }
}

QCoro::Task<> handleBiometricOffer(std::shared_ptr<AuthDialogHost> host,
                                   QPointer<ProviderContainer> container,
                                   StoredCredential credential) {
    if (!container) {
        co_return;
    }
    // Recorded before the dialog opens, so the offer counts as seen even if the dialog fails or
    // the application ends while it is open.
    container->notifier(biometricSetupSeenProvider).markSeen();
    std::exception_ptr failure;
    try {
        if (host->isShown()) {
            co_await showBiometricSetup(host, container, credential, true);
        }
    } catch (...) {
        // Held back until the pending offer is cleared below; otherwise an exception would leave
        // the typed password in the notifier.
        failure = std::current_exception();
    }
    if (container) {
        container->notifier(biometricOfferProvider).set(std::nullopt);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}
