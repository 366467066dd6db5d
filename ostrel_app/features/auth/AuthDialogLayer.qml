import QtQuick
import Ostrel.Ui
import Ostrel.App

// Opens the dialogs and banners that a sign-in flow asks its page for.
Item {
    id: root

    required property QmlDialogHost host

    function componentFor(kind: string): Component {
        switch (kind) {
        case "otp": return otpDialog
        case "password": return passwordDialog
        case "external": return externalDialog
        case "biometric_setup": return biometricDialog
        }
        return null
    }

    Connections {
        target: root.host
        function onDialogRequested(kind: string, entry: DialogEntry) {
            const component = root.componentFor(kind)
            if (component)
                Dialogs.showAppDialog(root, component, { entry: entry })
            else
                entry.close(undefined)
        }
        function onBannerRequested(text: string, error: bool) {
            Banners.show(root, text, { variant: error ? "error" : "success" })
        }
    }

    Component { id: otpDialog; LoginOtpModal {} }
    Component { id: passwordDialog; PasswordConfirmModal {} }
    Component { id: externalDialog; ExternalLoginModal {} }
    Component { id: biometricDialog; BiometricSetupModal {} }
}
