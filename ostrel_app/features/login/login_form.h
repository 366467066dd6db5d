#pragma once

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/features/auth/auth_dialogs.h"
#include "ostrel_app/features/auth/auth_exceptions.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AuthApi;
class AuthNotifier;

// The sign-in form. Every update that does not pass the three error fields clears them.
struct LoginFormState {
    QString email;
    QString password;
    std::optional<QString> emailError;
    std::optional<QString> passwordError;
    bool loading = false;
    std::optional<QString> errorMessage;

    struct Changes {
        std::optional<QString> email = std::nullopt;
        std::optional<QString> password = std::nullopt;
        std::optional<bool> loading = std::nullopt;
        std::optional<QString> emailError = std::nullopt;
        std::optional<QString> passwordError = std::nullopt;
        std::optional<QString> errorMessage = std::nullopt;
    };
    LoginFormState copyWith(const Changes& changes) const;

    bool operator==(const LoginFormState&) const = default;
};

struct LoginFieldErrors {
    std::optional<QString> emailError;
    std::optional<QString> passwordError;
    bool valid() const { return !emailError && !passwordError; }
};

// Both fields must be filled; the e-mail is sent as typed (no trimming, no format check).
LoginFieldErrors validateLoginForm(const QString& email, const QString& password);

// What the form shows for a failed password sign-in (logs it too).
QString loginErrorMessage(std::exception_ptr error);
// What the form shows for an external sign-in that could not start (logs it too).
QString externalLoginErrorMessage(std::exception_ptr error, const QString& label);
// The message for a network failure; an empty URL means the build has no service address.
QString networkErrorMessage(const QString& url);

// Opens a URL in the system browser; false when the platform did not.
using UrlOpener = std::function<bool(const QUrl&)>;
extern const Provider<UrlOpener> urlOpenerProvider;
extern const Provider<ExternalLoginTiming> externalLoginTimingProvider;

// The code dialog for a sign-in that needs a one-time code: true when a code was verified (the
// session is then stored and signed in).
QCoro::Task<bool> runOtpChallenge(std::shared_ptr<AuthDialogHost> host,
                                  std::shared_ptr<AuthApi> api, QPointer<AuthNotifier> notifier,
                                  QString password, AuthUser user);

// Opens the provider's page in the browser and waits for the session: true when signed in.
QCoro::Task<bool> runExternalLoginFlow(std::shared_ptr<AuthDialogHost> host,
                                       QPointer<ProviderContainer> container,
                                       ExternalLoginType type);

// E-mail/password sign-in with the code dialog when the account needs one: true when signed
// in, false when the code dialog was closed without a code. Other failures throw.
QCoro::Task<bool> signInWithCodeDialog(std::shared_ptr<AuthDialogHost> host,
                                       QPointer<ProviderContainer> container, QString email,
                                       QString password);

// A biometric sign-in whose stored password was rejected: asks for the current password, signs
// in with it and stores it in place of the old one.
QCoro::Task<> updateStaleCredentialFlow(std::shared_ptr<AuthDialogHost> host,
                                        QPointer<ProviderContainer> container, QString email);

// The state holder of the sign-in form; dropped when the page is left.
class LoginFormNotifier : public StateNotifier<LoginFormState> {
    Q_OBJECT

public:
    explicit LoginFormNotifier(QPointer<ProviderContainer> container);

    void setEmail(const QString& email);
    void setPassword(const QString& password);
    // stored: the pair released by biometric sign-in.
    QCoro::Task<> submit(std::shared_ptr<AuthDialogHost> host,
                         std::optional<StoredCredential> stored = std::nullopt);
    QCoro::Task<> submitExternal(std::shared_ptr<AuthDialogHost> host, ExternalLoginType type);

private:
    QCoro::Task<std::optional<StoredCredential>> pendingBiometricOffer(QString email,
                                                                       QString password);

    QPointer<ProviderContainer> m_container;
};

extern const NotifierProvider<LoginFormNotifier> loginFormProvider;
