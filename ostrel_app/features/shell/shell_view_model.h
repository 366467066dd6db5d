#pragma once

#include "ostrel_app/core/providers/view_model.h"

// What the signed-in shell keeps alive while it is shown: the scheduled-analysis checker (its
// periodic checks and the device token's provisioning run only as long as it lives). It also
// tells when the window is shown again after it was hidden or minimised: the screens then
// reload (a mere focus change is no reason to).
class ShellViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ShellViewModel(QObject* parent = nullptr);

    // The window's new QWindow::Visibility.
    Q_INVOKABLE void windowVisibilityChanged(int visibility);

signals:
    // The window is visible again after it was not.
    void windowShownAgain();

protected:
    void attach(ProviderContainer& container) override;

private:
    bool m_windowShown = true;
};
