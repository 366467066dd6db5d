import QtQuick
import Ostrel.App

// Placed in the shell: makes the one-time biometric offer after the first password sign-in.
Item {
    id: root

    BiometricViewModel {
        id: vm
        handlesOffer: true
    }

    AuthDialogLayer {
        anchors.fill: parent
        host: vm.dialogs
    }
}
