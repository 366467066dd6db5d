#pragma once

#include "ostrel_app/core/providers/view_model.h"
#include "ostrel_app/features/auth/auth_dialogs.h"

#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// What the profile page shows (the signed-in user's name and e-mail, whether the account signs
// in through an external provider) and its three dialogs.
class ProfileViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // The name of the last rename on this page, else the signed-in user's.
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(bool external READ external NOTIFY changed)
    // The provider as shown ("Google"); empty when the stored name is not a known one.
    Q_PROPERTY(QString providerLabel READ providerLabel NOTIFY changed)
    Q_PROPERTY(QmlDialogHost* dialogs READ dialogs CONSTANT)

public:
    explicit ProfileViewModel(QObject* parent = nullptr);
    ~ProfileViewModel() override;

    QString name() const { return m_renamed.value_or(m_userName); }
    QString email() const { return m_email; }
    bool external() const { return m_external; }
    QString providerLabel() const { return m_providerLabel; }
    QmlDialogHost* dialogs() const { return m_dialogs.get(); }

    Q_INVOKABLE void edit();
    Q_INVOKABLE void changePassword();
    Q_INVOKABLE void deleteProfile();

signals:
    void changed();

protected:
    void attach(ProviderContainer& container) override;

private:
    std::shared_ptr<QmlDialogHost> m_dialogs;
    std::optional<QString> m_renamed;
    QString m_userName;
    QString m_email;
    bool m_external = false;
    QString m_providerLabel;
};
