#pragma once

#include "ostrel_app/core/providers/view_model.h"
#include "ostrel_app/features/auth/auth_dialogs.h"
#include "ostrel_app/features/register/forgot_password_notifier.h"
#include "ostrel_app/features/register/register_form_notifier.h"

// The registration form for a page: the form's values and messages, and its intents. The form
// itself outlives the page (registerFormProvider).
class RegisterViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString firstName READ firstName NOTIFY changed)
    Q_PROPERTY(QString lastName READ lastName NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    // 0 while no date is set.
    Q_PROPERTY(int birthYear READ birthYear NOTIFY changed)
    Q_PROPERTY(int birthMonth READ birthMonth NOTIFY changed)
    Q_PROPERTY(int birthDay READ birthDay NOTIFY changed)
    Q_PROPERTY(QString password READ password NOTIFY changed)
    Q_PROPERTY(QString repeatPassword READ repeatPassword NOTIFY changed)
    Q_PROPERTY(bool passwordsMatch READ passwordsMatch NOTIFY changed)
    Q_PROPERTY(bool privacyAccepted READ privacyAccepted NOTIFY changed)
    Q_PROPERTY(bool cookiesAccepted READ cookiesAccepted NOTIFY changed)
    Q_PROPERTY(bool termsAccepted READ termsAccepted NOTIFY changed)
    Q_PROPERTY(bool ageConfirmed READ ageConfirmed NOTIFY changed)
    Q_PROPERTY(QString firstNameError READ firstNameError NOTIFY changed)
    Q_PROPERTY(QString lastNameError READ lastNameError NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString birthDateError READ birthDateError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QString repeatPasswordError READ repeatPasswordError NOTIFY changed)
    Q_PROPERTY(QString consentError READ consentError NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString successMessage READ successMessage NOTIFY changed)
    // The external sign-in's waiting dialog opens here, as on the sign-in page.
    Q_PROPERTY(QmlDialogHost* dialogs READ dialogs CONSTANT)

public:
    explicit RegisterViewModel(QObject* parent = nullptr);
    ~RegisterViewModel() override;

    QmlDialogHost* dialogs() const { return m_dialogs.get(); }

    QString firstName() const { return m_state.values.firstName; }
    QString lastName() const { return m_state.values.lastName; }
    QString email() const { return m_state.values.email; }
    int birthYear() const {
        return m_state.values.birthDate ? m_state.values.birthDate->year() : 0;
    }
    int birthMonth() const {
        return m_state.values.birthDate ? m_state.values.birthDate->month() : 0;
    }
    int birthDay() const { return m_state.values.birthDate ? m_state.values.birthDate->day() : 0; }
    QString password() const { return m_state.values.password; }
    QString repeatPassword() const { return m_state.values.repeatPassword; }
    bool passwordsMatch() const { return m_state.values.password == m_state.values.repeatPassword; }
    bool privacyAccepted() const { return m_state.values.privacyAccepted; }
    bool cookiesAccepted() const { return m_state.values.cookiesAccepted; }
    bool termsAccepted() const { return m_state.values.termsAccepted; }
    bool ageConfirmed() const { return m_state.values.ageConfirmed; }
    QString firstNameError() const { return m_state.errors.firstName.value_or(QString()); }
    QString lastNameError() const { return m_state.errors.lastName.value_or(QString()); }
    QString emailError() const { return m_state.errors.email.value_or(QString()); }
    QString birthDateError() const { return m_state.errors.birthDate.value_or(QString()); }
    QString passwordError() const { return m_state.errors.password.value_or(QString()); }
    QString repeatPasswordError() const {
        return m_state.errors.repeatPassword.value_or(QString());
    }
    QString consentError() const { return m_state.errors.consent.value_or(QString()); }
    bool loading() const { return m_state.loading; }
    QString errorMessage() const { return m_state.errorMessage.value_or(QString()); }
    QString successMessage() const { return m_state.successMessage.value_or(QString()); }

    // Every edit goes through the form's setValues.
    Q_INVOKABLE void setFirstName(const QString& text);
    Q_INVOKABLE void setLastName(const QString& text);
    Q_INVOKABLE void setEmail(const QString& text);
    Q_INVOKABLE void setPassword(const QString& text);
    Q_INVOKABLE void setRepeatPassword(const QString& text);
    // A picked date; year 0 clears it.
    Q_INVOKABLE void setBirthDate(int year, int month, int day);
    // The typed day, month and year; anything that is not a calendar date clears it.
    Q_INVOKABLE void setTypedBirthDate(const QString& day, const QString& month,
                                       const QString& year);
    // "privacy", "cookies", "terms" or "age".
    Q_INVOKABLE void setConsent(const QString& which, bool accepted);
    Q_INVOKABLE void submit();
    // "google", "microsoft" or "apple".
    Q_INVOKABLE void submitExternal(const QString& type);
    Q_INVOKABLE void reset();

    // Replaces how an external sign-in runs; by default the sign-in page's flow with its
    // waiting dialog on `dialogs`.
    void setExternalLoginFlow(ExternalLoginFlow flow) { m_externalFlow = std::move(flow); }

signals:
    void changed();
    // The account was created: the page shows the verify-e-mail dialog.
    void registered();

protected:
    void attach(ProviderContainer& container) override;

private:
    void edit(const std::function<void(RegisterFormValues&)>& change);

    std::shared_ptr<QmlDialogHost> m_dialogs;
    RegisterFormState m_state;
    ExternalLoginFlow m_externalFlow;
};

// The password-recovery form for a page; the form is dropped with the page.
class ForgotPasswordViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool sent READ sent NOTIFY changed)

public:
    explicit ForgotPasswordViewModel(QObject* parent = nullptr);

    QString email() const { return m_state.email; }
    QString emailError() const { return m_state.emailError.value_or(QString()); }
    QString errorMessage() const { return m_state.errorMessage.value_or(QString()); }
    bool loading() const { return m_state.loading; }
    bool sent() const { return m_state.sent; }

    Q_INVOKABLE void setEmail(const QString& text);
    Q_INVOKABLE void submit();

signals:
    void changed();
    // The reset e-mail went out while the page was shown: it opens the confirmation dialog.
    void linkSent();

protected:
    void attach(ProviderContainer& container) override;

private:
    ForgotPasswordState m_state;
};
