import QtQuick
import Ostrel.Ui
import Ostrel.App

// The profile page's entry to the biometric set-up.
Item {
    id: root

    objectName: "biometric.profile.card"
    implicitHeight: button.implicitHeight
    implicitWidth: button.implicitWidth

    BiometricViewModel {
        id: vm
    }

    AuthDialogLayer {
        host: vm.dialogs
    }

    AppButton {
        id: button
        objectName: "biometric.profile.button"
        anchors.fill: parent
        variant: "secondary"
        text: qsTr("Set up biometrics")
        leadingIcon: AppIcons.url("auth-fingerprint")
        tapAction: () => vm.openSetup()
    }
}
