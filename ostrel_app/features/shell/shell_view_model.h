#pragma once

#include "ostrel_app/core/providers/view_model.h"

// What the signed-in shell keeps alive while it is shown: the scheduled-analysis checker (its
// periodic checks and the device token's provisioning run only as long as it lives).
class ShellViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ShellViewModel(QObject* parent = nullptr);

protected:
    void attach(ProviderContainer& container) override;
};
