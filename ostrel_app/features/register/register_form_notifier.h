#pragma once

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/features/auth/auth_exceptions.h"
#include "ostrel_app/features/register/register_form.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcRegister)

class AuthApi;

// Opens an external sign-in (browser and wait); true when it ended signed in, false when the
// participant gave up. Failures to start it are thrown.
using ExternalLoginFlow = std::function<QCoro::Task<bool>(ExternalLoginType)>;

// The registration form. Lives until reset(): leaving the page keeps what was typed.
class RegisterFormNotifier : public StateNotifier<RegisterFormState> {
    Q_OBJECT

public:
    // today: the local calendar day for the age rule.
    RegisterFormNotifier(std::shared_ptr<AuthApi> api, std::function<QDate()> today);

    // Stores the values and clears every field error and the page error.
    void setValues(RegisterFormValues values);
    // Validates, then registers. onSuccess runs after the form was emptied (it opens the
    // verify-e-mail dialog); it is not called when the holder went away meanwhile.
    QCoro::Task<> submit(std::function<void()> onSuccess);
    QCoro::Task<> submitExternal(ExternalLoginType type, ExternalLoginFlow flow);
    void reset();

private:
    std::shared_ptr<AuthApi> m_api;
    std::function<QDate()> m_today;
};

// The message for an external sign-in that could not start (browser, provider, network).
QString externalLoginStartErrorMessage(std::exception_ptr error, const QString& label);

// Kept alive: the form keeps its content across visits until reset().
extern const NotifierProvider<RegisterFormNotifier> registerFormProvider;
// The local calendar day; tests pin it.
extern const Provider<std::function<QDate()>> registrationTodayProvider;
