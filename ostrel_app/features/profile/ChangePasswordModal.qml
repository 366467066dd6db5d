import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// Changes the account password: current, new and repeated, with the strength bar and a match
// indicator; both buttons wait while the change runs.
AppModal {
    id: root

    required property ChangePasswordEntry entry

    objectName: "change_password.modal"
    title: qsTr("Change password")
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => { if (!root.entry.saving) root.entry.close(undefined) }
    onOpened: current.field.forceActiveFocus()

    Connections {
        target: root.entry
        function onClosed(result: var) { root.finish(result) }
    }

    PasswordInput {
        id: current
        objectName: "change_password.old_input"
        toggleObjectName: "change_password.old_toggle"
        Layout.fillWidth: true
        label: qsTr("Current password")
        placeholder: qsTr("Enter your current password")
        required: true
        errorText: root.entry.currentError
        disabled: root.entry.saving
        onEdited: text => root.entry.setCurrent(text)
        onAccepted: next.field.forceActiveFocus()
    }
    PasswordInput {
        id: next
        objectName: "change_password.new_input"
        toggleObjectName: "change_password.new_toggle"
        Layout.fillWidth: true
        label: qsTr("New password")
        placeholder: qsTr("Enter the new password")
        required: true
        errorText: root.entry.newError
        disabled: root.entry.saving
        onEdited: text => root.entry.setNew(text)
        onAccepted: repeat.field.forceActiveFocus()
    }
    PasswordInput {
        id: repeat
        objectName: "change_password.confirm_input"
        toggleObjectName: "change_password.confirm_toggle"
        Layout.fillWidth: true
        label: qsTr("Repeat new password")
        placeholder: qsTr("Repeat the new password")
        required: true
        errorText: root.entry.repeatError
        disabled: root.entry.saving
        onEdited: text => root.entry.setRepeat(text)
        onAccepted: root.entry.save()
    }

    Item {
        // The match indicator slides and fades in over 200 ms.
        Layout.fillWidth: true
        implicitHeight: root.entry.showsMatch ? match.implicitHeight : 0
        clip: true
        Behavior on implicitHeight { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

        PasswordMatchIndicator {
            id: match
            objectName: "change_password.match"
            width: parent.width
            matches: root.entry.passwordsMatch
            visible: opacity > 0
            opacity: root.entry.showsMatch ? 1 : 0
            y: root.entry.showsMatch ? 0 : -8
            Behavior on opacity { NumberAnimation { duration: 200 } }
            Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        }
    }

    PasswordStrengthBar {
        objectName: "change_password.password_strength"
        Layout.fillWidth: true
        password: root.entry.newPassword
    }

    RequiredFieldsNotice {
        Layout.fillWidth: true
    }

    AppErrorBox {
        objectName: "change_password.error"
        Layout.fillWidth: true
        text: root.entry.errorText
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 10

        AppButton {
            objectName: "change_password.cancel_button"
            Layout.fillWidth: true
            variant: "secondary"
            text: qsTr("Cancel")
            disabled: root.entry.saving
            tapAction: () => root.entry.close(undefined)
        }
        AppButton {
            objectName: "change_password.save_button"
            Layout.fillWidth: true
            text: qsTr("Save changes")
            loading: root.entry.saving
            disabled: !root.entry.canSave
            tapAction: () => root.entry.save()
        }
    }
}
