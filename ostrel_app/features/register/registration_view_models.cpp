/*
 * Connects the registration and password-recovery pages to their notifiers. State flows one way:
 * attach watches a provider, copies each state into m_state and emits changed. Input flows the
 * other way, through the setters into the notifier. Submits run as detached coroutines that can
 * outlast the page, so they hold a QPointer to it or do not refer to it at all. The setters and
 * submits do nothing while there is no container.
 */
#include "ostrel_app/features/register/registration_view_models.h"

#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_app/features/login/login_form.h"
#include "ostrel_core/telemetry/context.h"

#include <QPointer>
#include <QQmlEngine>

namespace {

// Fire-and-forget: a failure nobody awaits would vanish silently, so it is logged here.
template <typename Start> void runDetached(Start start) {
    // begin is a parameter, not a capture: the closure is a temporary that dies with this
    // statement, while parameters live in the coroutine frame until it ends. That also keeps alive
    // whatever begin captured. A QCoro task starts at once and runs on after its returned handle
    // is dropped.
    [](Start begin) -> QCoro::Task<> {
        try {
            co_await begin();
        } catch (const std::exception& e) {
            qCWarning(lcRegister).noquote()
                << "[Register] unexpected error:" << ostrel::errorTypeName(e);
        } catch (...) {
            qCWarning(lcRegister) << "[Register] unexpected error";
        }
    }(std::move(start));
}

} // namespace

RegisterViewModel::RegisterViewModel(QObject* parent)
    : ViewModel(parent)
    , m_dialogs(makePageDialogHost()) {}

// The external sign-in flow shares ownership of the dialog host and may outlive the page, so the
// host is told here instead of relying on its own destruction.
RegisterViewModel::~RegisterViewModel() {
    m_dialogs->detach();
}

void RegisterViewModel::attach(ProviderContainer& container) {
    // A flow set before attach is kept. The default one captures the host and a weak pointer to
    // the container, but not this, so it can run on after the page is gone.
    if (!m_externalFlow) {
        QPointer<ProviderContainer> where(&container);
        std::shared_ptr<QmlDialogHost> host = m_dialogs;
        setExternalLoginFlow([where, host](ExternalLoginType type) {
            return runExternalLoginFlow(host, where, type);
        });
    }
    watch(registerFormProvider, [this](const RegisterFormState& state) {
        m_state = state;
        emit changed();
    });
}

// Changes a copy of the last watched values and sends the whole set to setValues, so editing one
// field also clears the messages of the others.
void RegisterViewModel::edit(const std::function<void(RegisterFormValues&)>& change) {
    if (ProviderContainer* c = container()) {
        RegisterFormValues values = m_state.values;
        change(values);
        c->notifier(registerFormProvider).setValues(std::move(values));
    }
}

void RegisterViewModel::setFirstName(const QString& text) {
    edit([&](RegisterFormValues& v) { v.firstName = text; });
}
void RegisterViewModel::setLastName(const QString& text) {
    edit([&](RegisterFormValues& v) { v.lastName = text; });
}
void RegisterViewModel::setEmail(const QString& text) {
    edit([&](RegisterFormValues& v) { v.email = text; });
}
void RegisterViewModel::setPassword(const QString& text) {
    edit([&](RegisterFormValues& v) { v.password = text; });
}
void RegisterViewModel::setRepeatPassword(const QString& text) {
    edit([&](RegisterFormValues& v) { v.repeatPassword = text; });
}

void RegisterViewModel::setBirthDate(int year, int month, int day) {
    const QDate date(year, month, day);
    edit([&](RegisterFormValues& v) {
        // The year is tested separately because QDate accepts negative years. 0, 0, 0 clears the
        // date, and so does an impossible one such as 30 February.
        v.birthDate = year > 0 && date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    });
}

void RegisterViewModel::setTypedBirthDate(const QString& day, const QString& month,
                                          const QString& year) {
    const std::optional<QDate> date = typedDate(day, month, year);
    // Avoids an edit when nothing changed, since setValues would clear the shown errors. With no
    // date held, typing the year as 2, 20, 200 gives none each time and stops here; 2001 completes
    // the date and goes on.
    if (date == m_state.values.birthDate) {
        return;
    }
    edit([&](RegisterFormValues& v) { v.birthDate = date; });
}

// The four names are a contract with the caller: another name leaves the consents unchanged.
void RegisterViewModel::setConsent(const QString& which, bool accepted) {
    edit([&](RegisterFormValues& v) {
        if (which == QLatin1String("privacy")) {
            v.privacyAccepted = accepted;
        } else if (which == QLatin1String("cookies")) {
            v.cookiesAccepted = accepted;
        } else if (which == QLatin1String("terms")) {
            v.termsAccepted = accepted;
        } else if (which == QLatin1String("age")) {
            v.ageConfirmed = accepted;
        }
    });
}

void RegisterViewModel::submit() {
    ProviderContainer* c = container();
    if (!c) {
        return;
    }
    // The provider is kept alive, so the request goes on when the user leaves the page. The page
    // itself may be gone by then, and registered is emitted only if self still points to it.
    RegisterFormNotifier& form = c->notifier(registerFormProvider);
    QPointer<RegisterViewModel> self(this);
    runDetached([&form, self]() {
        return form.submit([self] {
            if (self) {
                emit self->registered();
            }
        });
    });
}

void RegisterViewModel::submitExternal(const QString& type) {
    ProviderContainer* c = container();
    const std::optional<ExternalLoginType> kind = externalLoginTypeByWireName(type);
    // kind is checked here because the task below dereferences it; a type name that is not known
    // ends the call without a message.
    if (!c || !kind || !m_externalFlow) {
        return;
    }
    RegisterFormNotifier& form = c->notifier(registerFormProvider);
    // Copied, so the task does not depend on a member of a page that may close while the browser
    // is open.
    ExternalLoginFlow flow = m_externalFlow;
    runDetached([&form, kind, flow]() { return form.submitExternal(*kind, flow); });
}

void RegisterViewModel::reset() {
    if (ProviderContainer* c = container()) {
        c->notifier(registerFormProvider).reset();
    }
}

ForgotPasswordViewModel::ForgotPasswordViewModel(QObject* parent)
    : ViewModel(parent) {}

void ForgotPasswordViewModel::attach(ProviderContainer&) {
    watch(forgotPasswordFormProvider, [this](const ForgotPasswordState& state) {
        m_state = state;
        emit changed();
    });
}

void ForgotPasswordViewModel::setEmail(const QString& text) {
    if (ProviderContainer* c = container()) {
        c->notifier(forgotPasswordFormProvider).setEmail(text);
    }
}

void ForgotPasswordViewModel::submit() {
    ProviderContainer* c = container();
    if (!c) {
        return;
    }
    // Unlike the registration form, this notifier goes away with its page. submit then returns
    // false, and form is not used after the wait, so the signal needs both a true result and a
    // living page.
    ForgotPasswordNotifier& form = c->notifier(forgotPasswordFormProvider);
    QPointer<ForgotPasswordViewModel> self(this);
    runDetached([&form, self]() -> QCoro::Task<> {
        const bool sent = co_await form.submit();
        if (sent && self) {
            emit self->linkSent();
        }
    });
}
