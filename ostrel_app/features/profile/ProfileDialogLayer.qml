import QtQuick
import Ostrel.Ui
import Ostrel.App

// Opens the profile flows' dialogs and banners (the code dialog too: signing in again after a
// password change may ask for one).
Item {
    id: root

    required property QmlDialogHost host

    function componentFor(kind: string): Component {
        switch (kind) {
        case "edit_profile": return editDialog
        case "change_password": return passwordDialog
        case "password_changed": return changedDialog
        case "delete_profile": return deleteDialog
        case "otp": return otpDialog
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

    Component { id: editDialog; EditProfileModal {} }
    Component { id: passwordDialog; ChangePasswordModal {} }
    Component { id: changedDialog; PasswordChangedModal {} }
    Component { id: deleteDialog; DeleteProfileModal {} }
    Component { id: otpDialog; LoginOtpModal {} }
}
