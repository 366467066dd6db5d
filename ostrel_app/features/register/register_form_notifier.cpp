/*
 * Drives the registration form: it stores the typed values, validates them, registers the account
 * through AuthApi and turns failures into texts for the page. Submitting the form and signing in
 * through an external provider share the loading flag, so while it is set neither starts. Both
 * wait on coroutines and check a liveness token before touching the notifier again. Failures to
 * start an external sign-in are logged and worded by a free function at the end.
 */
#include "ostrel_app/features/register/register_form_notifier.h"

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_providers.h"
#include "ostrel_core/telemetry/context.h"

#include <QCoreApplication>

// Also used by the view models for detached tasks, and here for external sign-in failures, which
// carry their own "[ExternalLogin]" prefix.
Q_LOGGING_CATEGORY(lcRegister, "ostrel.registration")

namespace {
QString registerText(const char* source) {
    return QCoreApplication::translate("Register", source);
}

QString defaultFailure() {
    return registerText(
        QT_TRANSLATE_NOOP("Register", "We couldn't complete the registration. Please try again."));
}
} // namespace

// Hands out a function instead of a date: the notifier is kept alive and may see midnight pass, so
// each submit asks for the day anew.
const Provider<std::function<QDate()>>
    registrationTodayProvider(QStringLiteral("registrationTodayProvider"), [](Ref) {
        return std::function<QDate()>([] { return QDate::currentDate(); });
    });

const NotifierProvider<RegisterFormNotifier> registerFormProvider(
    QStringLiteral("registerFormProvider"),
    [](Ref ref) {
        // Read, not watched: a rebuild would replace the notifier and empty a form that has to
        // survive page changes.
        return std::make_unique<RegisterFormNotifier>(ref.read(authApiProvider),
                                                      ref.read(registrationTodayProvider));
    },
    Lifetime::KeepAlive);

RegisterFormNotifier::RegisterFormNotifier(std::shared_ptr<AuthApi> api,
                                           std::function<QDate()> today)
    : StateNotifier<RegisterFormState>(RegisterFormState{})
    , m_api(std::move(api))
    , m_today(std::move(today)) {}

void RegisterFormNotifier::setValues(RegisterFormValues values) {
    // Copying the current state keeps the loading flag, so typing during a running request does
    // not open the way for a second one.
    RegisterFormState next = state();
    next.values = std::move(values);
    next.errors = {};
    next.errorMessage.reset();
    setState(std::move(next));
}

void RegisterFormNotifier::reset() {
    setState(RegisterFormState{});
}

QCoro::Task<> RegisterFormNotifier::submit(std::function<void()> onSuccess) {
    if (state().loading) {
        co_return;
    }
    // Works on a copy, so the values sent are the ones validated, even if the user goes on typing
    // during the request.
    const RegisterFormValues values = state().values;
    RegisterFormErrors errors = validateRegisterForm(values, m_today());
    if (!errors.isEmpty()) {
        RegisterFormState next = state();
        // Replaces the whole set of field errors, so fields that pass now lose their old message.
        next.errors = std::move(errors);
        next.errorMessage.reset();
        setState(std::move(next));
        co_return;
    }
    {
        RegisterFormState next = state();
        next.loading = true;
        next.errorMessage.reset();
        setState(std::move(next));
    }

    const LivenessToken alive = aliveToken();
    const std::shared_ptr<AuthApi> api = m_api; // outlives this holder
    // Each catch block fills this from the current state, and the lines after them clear loading
    // and publish it once.
    RegisterFormState failed;
    try {
        // The birth date can be dereferenced because validateRegisterForm reports an error for a
        // missing one, and submit has then already returned.
        auto call = api->registerAccount(*values.birthDate, values.email.trimmed(),
                                         values.firstName.trimmed(), values.password,
                                         values.repeatPassword, values.lastName.trimmed());
        co_await std::move(call);
        if (!alive) {
            co_return;
        }
        // Starts from an empty state, which clears the typed values, passwords included, and
        // switches loading off in one step.
        RegisterFormState done;
        done.successMessage =
            registerText(QT_TRANSLATE_NOOP("Register", "Account created. You can sign in now."));
        setState(std::move(done));
        if (onSuccess) {
            onSuccess();
        }
        co_return;
    } catch (const EmailAlreadyRegisteredException&) {
        if (!alive) {
            co_return;
        }
        failed = state();
        const QString taken = registerText(
            QT_TRANSLATE_NOOP("Register", "An account with this email already exists"));
        // Shown both at the field and as the page message; the next setValues clears both.
        failed.errors.email = taken;
        failed.errorMessage = taken;
    } catch (const ostrel::ApiException& e) {
        if (!alive) {
            co_return;
        }
        // Logs the status code alone; the text of the reply goes to the page, not to the log.
        qCWarning(lcRegister).noquote()
            << "[Register] backend error: ApiException" << e.statusCode();
        failed = state();
        // A missing message and an empty one are treated alike: both end in the default text.
        const QString message = e.message().value_or(QString());
        failed.errorMessage = message.isEmpty() ? defaultFailure() : message;
    } catch (const std::exception& e) {
        if (!alive) {
            co_return;
        }
        qCWarning(lcRegister).noquote()
            << "[Register] unexpected error:" << ostrel::errorTypeName(e);
        failed = state();
        failed.errorMessage = defaultFailure();
    } catch (...) {
        if (!alive) {
            co_return;
        }
        qCWarning(lcRegister) << "[Register] unexpected error: unknown";
        failed = state();
        failed.errorMessage = defaultFailure();
    }
    failed.loading = false;
    setState(std::move(failed));
}

// Runs the given flow without validating the form, since the typed values play no part in it. The
// flow's result is not used: signing in and giving up both end with loading off and no message,
// and only an exception sets one.
QCoro::Task<> RegisterFormNotifier::submitExternal(ExternalLoginType type, ExternalLoginFlow flow) {
    if (state().loading) {
        co_return;
    }
    {
        RegisterFormState next = state();
        next.loading = true;
        next.errorMessage.reset();
        setState(std::move(next));
    }
    const LivenessToken alive = aliveToken();
    std::optional<QString> message;
    try {
        // flow is taken by value, so the function object and what it captured live in this
        // coroutine's frame until the run ends.
        auto run = flow(type);
        co_await std::move(run);
    } catch (...) {
        message =
            externalLoginStartErrorMessage(std::current_exception(), externalLoginLabel(type));
    }
    if (!alive) {
        co_return;
    }
    RegisterFormState next = state();
    next.loading = false;
    next.errorMessage = message;
    setState(std::move(next));
}

// Rethrows the error twice, first to log its kind and then to choose the text by type. error must
// hold an exception, because std::rethrow_exception on a null pointer is undefined.
QString externalLoginStartErrorMessage(std::exception_ptr error, const QString& label) {
    const auto text = [](const char* source) {
        return QCoreApplication::translate("ExternalLogin", source);
    };
    const QString failed = text(
        QT_TRANSLATE_NOOP("ExternalLogin", "We couldn't complete the sign-in. Please try again."));
    // Only the kind and the status: a browser failure carries the provider's URL with the
    // sign-in state, a polling failure the state in its path, a reply text may echo it.
    {
        QString kind = ostrel::errorTypeName(error);
        try {
            std::rethrow_exception(error);
        } catch (const ostrel::ApiException& e) {
            // The log gets the type name and, for an ApiException, the status after a space, such
            // as 503; the other types keep the bare name.
            kind += QLatin1Char(' ') + QString::number(e.statusCode());
        } catch (...) {
        }
        qCWarning(lcRegister).noquote() << "[ExternalLogin]" << label << "start failed:" << kind;
    }
    try {
        std::rethrow_exception(error);
    } catch (const ExternalLoginBrowserException&) {
        return text(QT_TRANSLATE_NOOP("ExternalLogin", "We couldn't open the browser."));
    } catch (const ExternalLoginUnavailableException&) {
        // The label is filled in after translation, so each language can put %1 where its grammar
        // wants it.
        return text(QT_TRANSLATE_NOOP("ExternalLogin",
                                      "Signing in with %1 isn't available right now."))
            .arg(label);
    } catch (const ostrel::NetworkException& e) {
        // An empty URL means there was no address to call, so advice to check the connection would
        // mislead.
        if (e.url().isEmpty()) {
            return text(QT_TRANSLATE_NOOP("ExternalLogin",
                                          "This build has no server address configured. Tell "
                                          "support: it was built without its environment "
                                          "variables."));
        }
        return text(QT_TRANSLATE_NOOP(
            "ExternalLogin", "Couldn't reach the server. Check your connection and try again."));
    } catch (const ostrel::ApiException& e) {
        const QString message = e.message().value_or(QString());
        return message.isEmpty() ? failed : message;
    } catch (...) {
        return failed;
    }
}
