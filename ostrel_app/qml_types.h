#pragma once

// Logic types that QML sees by name, registered here so that the logic target needs no QML.

#include "ostrel_app/core/loading_overlay_provider.h"
#include "ostrel_app/features/auth/auth_dialogs.h"
#include "ostrel_app/features/profile/profile_dialogs.h"
#include "ostrel_app/features/questionnaires/module_protocols.h"
#include "ostrel_app/features/rewards/redeem_flow.h"
#include "ostrel_app/features/scheduled_analysis/schedule_scan_form.h"
#include "ostrel_app/router/app_router.h"
#include "ostrel_app/router/auth_state.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace ostrel::qml {

// Q_GADGET makes moc process the struct, and without it the QML macros below would register
// nothing. The text given to QML_UNCREATABLE is the error shown when QML tries to create the type.
struct AppRouterForeign {
    Q_GADGET
    QML_FOREIGN(ostrel::AppRouter)
    QML_NAMED_ELEMENT(AppRouter)
    QML_UNCREATABLE("the app's router comes from AppContext")
};

struct AuthStateSourceForeign {
    Q_GADGET
    QML_FOREIGN(ostrel::AuthStateSource)
    QML_NAMED_ELEMENT(AuthStateSource)
    QML_UNCREATABLE("implemented in C++")
};

struct LoadingOverlayNotifierForeign {
    Q_GADGET
    QML_FOREIGN(ostrel::LoadingOverlayNotifier)
    QML_NAMED_ELEMENT(LoadingOverlayNotifier)
    QML_UNCREATABLE("the app's busy overlay comes from AppContext")
};

// This type is in the global namespace, unlike those above, so it is named without the ostrel
// prefix.
struct DialogEntryForeign {
    Q_GADGET
    QML_FOREIGN(DialogEntry)
    QML_NAMED_ELEMENT(DialogEntry)
    QML_UNCREATABLE("opened by the sign-in flows")
};

struct OtpEntryForeign {
    Q_GADGET
    QML_FOREIGN(OtpEntry)
    QML_NAMED_ELEMENT(OtpEntry)
    QML_UNCREATABLE("opened by the sign-in flows")
};

struct PasswordConfirmEntryForeign {
    Q_GADGET
    QML_FOREIGN(PasswordConfirmEntry)
    QML_NAMED_ELEMENT(PasswordConfirmEntry)
    QML_UNCREATABLE("opened by the sign-in flows")
};

struct ExternalLoginWaitForeign {
    Q_GADGET
    QML_FOREIGN(ExternalLoginWait)
    QML_NAMED_ELEMENT(ExternalLoginWait)
    QML_UNCREATABLE("opened by the sign-in flows")
};

struct BiometricSetupEntryForeign {
    Q_GADGET
    QML_FOREIGN(BiometricSetupEntry)
    QML_NAMED_ELEMENT(BiometricSetupEntry)
    QML_UNCREATABLE("opened by the sign-in flows")
};

struct QmlDialogHostForeign {
    Q_GADGET
    QML_FOREIGN(QmlDialogHost)
    QML_NAMED_ELEMENT(QmlDialogHost)
    QML_UNCREATABLE("owned by a view model")
};

struct RedeemDialogEntryForeign {
    Q_GADGET
    QML_FOREIGN(RedeemDialogEntry)
    QML_NAMED_ELEMENT(RedeemDialogEntry)
    QML_UNCREATABLE("opened by the redeem flow")
};

struct EditProfileEntryForeign {
    Q_GADGET
    QML_FOREIGN(EditProfileEntry)
    QML_NAMED_ELEMENT(EditProfileEntry)
    QML_UNCREATABLE("opened by the profile page")
};

struct ChangePasswordEntryForeign {
    Q_GADGET
    QML_FOREIGN(ChangePasswordEntry)
    QML_NAMED_ELEMENT(ChangePasswordEntry)
    QML_UNCREATABLE("opened by the profile page")
};

struct DeleteProfileEntryForeign {
    Q_GADGET
    QML_FOREIGN(DeleteProfileEntry)
    QML_NAMED_ELEMENT(DeleteProfileEntry)
    QML_UNCREATABLE("opened by the profile page")
};

struct ModuleConfirmEntryForeign {
    Q_GADGET
    QML_FOREIGN(ModuleConfirmEntry)
    QML_NAMED_ELEMENT(ModuleConfirmEntry)
    QML_UNCREATABLE("opened by the module page")
};

// The one type here that QML may create itself, so it has no QML_UNCREATABLE and must stay default
// constructible.
struct ScheduleScanFormForeign {
    Q_GADGET
    QML_FOREIGN(ostrel::ScheduleScanForm)
    QML_NAMED_ELEMENT(ScheduleScanForm)
};

} // namespace ostrel::qml
