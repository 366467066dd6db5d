import QtQuick
import Ostrel.Ui
import Ostrel.App

// /profile: the signed-in user's profile over its view model, with its dialogs.
Item {
    id: root

    objectName: "profile.page"

    ProfileViewModel {
        id: vm
    }

    ProfileDialogLayer {
        anchors.fill: parent
        host: vm.dialogs
    }

    ProfileScreen {
        anchors.fill: parent
        name: vm.name
        email: vm.email
        external: vm.external
        providerLabel: vm.providerLabel
        biometricCard: Component { BiometricSetupCard {} }
        onEditRequested: vm.edit()
        onChangePasswordRequested: vm.changePassword()
        onDeleteRequested: vm.deleteProfile()
    }
}
