import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// Confirms a password change.
AppModal {
    id: root

    required property DialogEntry entry

    objectName: "password_changed.modal"
    title: qsTr("Password changed")
    description: qsTr("Your password has been updated successfully. You can now sign in with your new password. Any saved credentials will be updated automatically to reflect this change.")
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => root.entry.close(undefined)

    Connections {
        target: root.entry
        function onClosed(result: var) { root.finish(result) }
    }

    AppButton {
        objectName: "password_changed.accept_button"
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: qsTr("Accept")
        tapAction: () => root.entry.close(undefined)
    }
}
