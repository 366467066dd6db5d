/*
 * Two view models that QML binds to: one exposes the sign-in form read-only and takes edits
 * through invokable methods, the other opens the biometric set-up and can hold a credential for
 * the offer. The form's text, errors and loading flag share one change signal, so a single emit
 * refreshes all of their bindings. Both receive the provider container through attach and share
 * ownership of a dialog host that QML reaches as a raw pointer.
 */
#pragma once

#include "ostrel_app/core/providers/view_model.h"
#include "ostrel_app/features/auth/auth_dialogs.h"
#include "ostrel_app/features/auth/auth_models.h"

#include <QtQml/qqmlregistration.h>

#include <memory>

// What the sign-in page shows and the intents it calls.
class LoginViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email NOTIFY formChanged)
    Q_PROPERTY(QString password READ password NOTIFY formChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY formChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY formChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY formChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY formChanged)
    // The session ended because the service rejected it.
    Q_PROPERTY(bool sessionExpired READ sessionExpired NOTIFY sessionExpiredChanged)
    // A biometric configuration exists: the fingerprint button is shown.
    Q_PROPERTY(bool biometricConfigured READ biometricConfigured NOTIFY biometricChanged)
    Q_PROPERTY(QmlDialogHost* dialogs READ dialogs CONSTANT)

public:
    explicit LoginViewModel(QObject* parent = nullptr);
    ~LoginViewModel() override;

    QString email() const { return m_email; }
    QString password() const { return m_password; }
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }
    QString errorMessage() const { return m_errorMessage; }
    bool loading() const { return m_loading; }
    bool sessionExpired() const { return m_sessionExpired; }
    bool biometricConfigured() const { return m_biometricConfigured; }
    // Ownership stays with m_dialogs. The property is CONSTANT, so QML does not look again: the
    // host must not be replaced once a binding has read it.
    QmlDialogHost* dialogs() const { return m_dialogs.get(); }

    // The email property has no WRITE accessor, so this call is how QML hands over typed text;
    // assigning to the property fails.
    Q_INVOKABLE void setEmail(const QString& email);
    Q_INVOKABLE void setPassword(const QString& password);
    Q_INVOKABLE void submit();
    // wireName: "google", "microsoft" or "apple".
    Q_INVOKABLE void submitExternal(const QString& wireName);
    Q_INVOKABLE void signInWithBiometrics();

signals:
    void formChanged();
    void sessionExpiredChanged();
    void biometricChanged();

protected:
    void attach(ProviderContainer& container) override;

private:
    QCoro::Task<> runBiometricSignIn();

    // Shared so that a suspended coroutine can hold the host beyond the life of this view model.
    std::shared_ptr<QmlDialogHost> m_dialogs;
    QString m_email;
    QString m_password;
    QString m_emailError;
    QString m_passwordError;
    QString m_errorMessage;
    bool m_loading = false;
    bool m_sessionExpired = false;
    bool m_biometricConfigured = false;
};

// Biometric set-up from a page: the profile card opens it; the shell (handlesOffer) also makes
// the one-time offer after the first password sign-in.
class BiometricViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool handlesOffer MEMBER m_handlesOffer)
    Q_PROPERTY(QmlDialogHost* dialogs READ dialogs CONSTANT)

public:
    explicit BiometricViewModel(QObject* parent = nullptr);
    ~BiometricViewModel() override;

    QmlDialogHost* dialogs() const { return m_dialogs.get(); }

    Q_INVOKABLE void openSetup();

protected:
    void attach(ProviderContainer& container) override;

private:
    void considerOffer();
    // Taken by value: the coroutine frame has its own copy, which stays valid across suspensions
    // even when m_pending is reset or replaced.
    QCoro::Task<> runOffer(StoredCredential credential);

    std::shared_ptr<QmlDialogHost> m_dialogs;
    // Written straight from QML through the MEMBER property. It has no NOTIFY signal, so bindings
    // do not follow later changes.
    bool m_handlesOffer = false;
    bool m_handlingOffer = false;
    // Empty means that no credential is held, which differs from holding one with blank fields.
    std::optional<StoredCredential> m_pending;
};
