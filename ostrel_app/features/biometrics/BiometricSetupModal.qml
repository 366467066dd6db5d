import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// Turns biometric sign-in on or off. Closes with the switch's value, or nothing when cancelled.
AppModal {
    id: root

    required property BiometricSetupEntry entry
    readonly property bool initial: entry.available && entry.configured

    objectName: "biometric.setup.modal"
    title: qsTr("Set up biometrics")
    description: qsTr("If you want, you can turn on biometrics to get into the app more easily. It uses whatever unlock method you already have set up on your device. You can change this from your profile at any time.")
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => root.entry.close(undefined)

    Connections {
        target: root.entry
        function onClosed(result: var) { root.finish(result) }
    }

    AppToggle {
        id: toggle
        objectName: "biometric.setup.switch"
        Layout.fillWidth: true
        label: qsTr("Use the device's own settings")
        checked: root.initial
        enabled: root.entry.available
    }

    Text {
        Layout.fillWidth: true
        visible: !root.entry.available
        text: qsTr("This device has no unlock method configured.")
        color: AppTheme.textSecondary
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.fontSmall
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 10

        AppButton {
            objectName: "biometric.setup.cancel_button"
            Layout.fillWidth: true
            variant: "secondary"
            text: qsTr("Cancel")
            tapAction: () => root.entry.close(undefined)
        }
        AppButton {
            objectName: "biometric.setup.save_button"
            Layout.fillWidth: true
            text: qsTr("Save")
            disabled: toggle.checked === root.initial
            tapAction: () => root.entry.close(toggle.checked)
        }
    }
}
