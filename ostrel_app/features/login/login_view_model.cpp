/*
 * Connects the login page and the biometric offer to the providers. Edits go from QML to the form
 * notifier and come back through watch(), so the notifier stays the single source of the form's
 * values. Slots called from QML start detached coroutines that catch and log standard exceptions,
 * because nobody awaits them. Each view model owns a dialog host, which its flows share so that
 * they can still query it after the page is gone.
 */
#include "ostrel_app/features/login/login_view_model.h"

#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/biometrics/biometric_login_service.h"
#include "ostrel_app/features/biometrics/biometric_setup_flow.h"
#include "ostrel_app/features/login/login_form.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTimer>

LoginViewModel::LoginViewModel(QObject* parent)
    : ViewModel(parent)
    , m_dialogs(makePageDialogHost()) {}

// Flows in progress hold their own shared_ptr to the host, so it can outlive this object; it is
// therefore detached here and not merely released.
LoginViewModel::~LoginViewModel() {
    m_dialogs->detach();
}

void LoginViewModel::attach(ProviderContainer& container) {
    // Absent errors become empty strings, so QML tests for "" and needs no null case.
    watch(loginFormProvider, [this](const LoginFormState& form) {
        m_email = form.email;
        m_password = form.password;
        m_emailError = form.emailError.value_or(QString());
        m_passwordError = form.passwordError.value_or(QString());
        m_errorMessage = form.errorMessage.value_or(QString());
        m_loading = form.loading;
        emit formChanged();
    });
    watch(authProvider, [this](const AuthState& state) {
        // Only a logged-out state with its expired flag set counts; any other state, such as a new
        // sign-in, turns the notice off again.
        const auto* out = std::get_if<AuthLoggedOut>(&state);
        const bool expired = out && out->expired;
        if (expired != m_sessionExpired) {
            m_sessionExpired = expired;
            emit sessionExpiredChanged();
        }
    });
    watch(biometricStatusProvider, [this](const AsyncValue<BiometricStatus>& status) {
        // While the status has no value, whether loading or failed, biometrics count as not
        // configured.
        const bool configured = status.hasValue() && status.value().config.has_value();
        if (configured != m_biometricConfigured) {
            m_biometricConfigured = configured;
            emit biometricChanged();
        }
    });
    Q_UNUSED(container);
}

// m_email is not set here; the new value arrives through the form watch in attach(). Without a
// container the edit is dropped.
void LoginViewModel::setEmail(const QString& email) {
    if (ProviderContainer* c = container()) {
        c->notifier(loginFormProvider).setEmail(email);
    }
}

void LoginViewModel::setPassword(const QString& password) {
    if (ProviderContainer* c = container()) {
        c->notifier(loginFormProvider).setPassword(password);
    }
}

void LoginViewModel::submit() {
    ProviderContainer* c = container();
    if (!c) {
        return;
    }
    // The lambda captures nothing on purpose: the closure is destroyed at the end of this
    // statement, while parameters are copied into the coroutine frame and survive suspension. No
    // stored pair is passed, so a rejected password shows a form error and not the update dialog.
    [](QPointer<LoginFormNotifier> form, std::shared_ptr<QmlDialogHost> host) -> QCoro::Task<> {
        try {
            co_await form->submit(host);
        } catch (const std::exception& error) {
            qCWarning(lcAuth).noquote() << "[Login] unexpected error:" << typeid(error).name();
        }
    }(&c->notifier(loginFormProvider), m_dialogs);
}

void LoginViewModel::submitExternal(const QString& wireName) {
    ProviderContainer* c = container();
    const auto type = externalLoginTypeByWireName(wireName);
    // A wire name that matches no known type is ignored without a message.
    if (!c || !type) {
        return;
    }
    [](QPointer<LoginFormNotifier> form, std::shared_ptr<QmlDialogHost> host,
       ExternalLoginType t) -> QCoro::Task<> {
        try {
            co_await form->submitExternal(host, t);
        } catch (const std::exception& error) {
            qCWarning(lcAuth).noquote()
                << "[ExternalLogin] unexpected error:" << typeid(error).name();
        }
    }(&c->notifier(loginFormProvider), m_dialogs, *type);
}

void LoginViewModel::signInWithBiometrics() {
    [](QPointer<LoginViewModel> self) -> QCoro::Task<> {
        try {
            co_await self->runBiometricSignIn();
        } catch (const std::exception& error) {
            qCWarning(lcAuth).noquote() << "[Login] unexpected error:" << typeid(error).name();
        }
    }(this);
}

// Unlocks the stored pair, puts it into the form and submits it like typed input. After the unlock
// it uses only locals and no members, so it does not depend on this object still existing.
QCoro::Task<> LoginViewModel::runBiometricSignIn() {
    QPointer<ProviderContainer> c = container();
    if (!c) {
        co_return;
    }
    const auto host = m_dialogs;
    const auto service = c->read(biometricLoginProvider);
    const auto credential = co_await service->unlock(
        QCoreApplication::translate("Biometrics", "Authenticate to sign in"));
    if (!credential || !c || !host->isShown()) {
        co_return;
    }
    LoginFormNotifier& form = c->notifier(loginFormProvider);
    // Both fields must be set before submit(), which reads them from the form state. The
    // credential is passed as well, because that is what lets submit() offer to replace a stored
    // password the server rejects.
    form.setEmail(credential->email);
    form.setPassword(credential->password);
    co_await form.submit(host, credential);
}

BiometricViewModel::BiometricViewModel(QObject* parent)
    : ViewModel(parent)
    , m_dialogs(makePageDialogHost()) {}

BiometricViewModel::~BiometricViewModel() {
    m_dialogs->detach();
}

void BiometricViewModel::attach(ProviderContainer&) {
    // The flag is read when attach() runs, so setting it afterwards does not start the watch.
    if (!m_handlesOffer) {
        return;
    }
    watch(biometricOfferProvider, [this](const std::optional<StoredCredential>& offer) {
        m_pending = offer;
        // After the shell's next frame, if it is still shown.
        QTimer::singleShot(0, this, [this] { considerOffer(); });
    });
}

// Several offers may have queued several timer calls; m_handlingOffer lets only one flow run at a
// time, and an offer withdrawn before the timer fires is skipped.
void BiometricViewModel::considerOffer() {
    if (!m_pending || m_handlingOffer) {
        return;
    }
    m_handlingOffer = true;
    // The credential is passed as a copy, since the watch may replace or clear m_pending while the
    // offer is being handled.
    [](QPointer<BiometricViewModel> self, StoredCredential credential) -> QCoro::Task<> {
        co_await self->runOffer(std::move(credential));
    }(this, *m_pending);
}

QCoro::Task<> BiometricViewModel::runOffer(StoredCredential credential) {
    // This object may be destroyed while the offer dialog is open, so the weak pointer decides
    // whether the member below may still be written. The flag is reset after a failure too,
    // otherwise later offers would be ignored.
    QPointer<BiometricViewModel> self(this);
    try {
        co_await handleBiometricOffer(m_dialogs, container(), std::move(credential));
    } catch (const std::exception& error) {
        qCWarning(lcBiometrics).noquote() << "[Biometrics] offer failed:" << typeid(error).name();
    }
    if (self) {
        m_handlingOffer = false;
    }
}

void BiometricViewModel::openSetup() {
    [](std::shared_ptr<QmlDialogHost> host, QPointer<ProviderContainer> c) -> QCoro::Task<> {
        try {
            co_await showBiometricSetup(host, c);
        } catch (const std::exception& error) {
            qCWarning(lcBiometrics).noquote()
                << "[Biometrics] set-up failed:" << typeid(error).name();
        }
    }(m_dialogs, container());
}
