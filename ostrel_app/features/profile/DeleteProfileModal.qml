import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// Deletes the account once its e-mail has been typed; both buttons wait while it runs.
AppModal {
    id: root

    required property DeleteProfileEntry entry

    objectName: "delete_profile.modal"
    title: qsTr("Delete profile")
    description: qsTr("Enter your email address to permanently delete your profile and its data. You will not be able to access the platform again until you sign up anew.")
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => { if (!root.entry.deleting) root.entry.close(undefined) }
    onOpened: email.field.forceActiveFocus()

    Connections {
        target: root.entry
        function onClosed(result: var) { root.finish(result) }
    }

    AppInput {
        id: email
        objectName: "delete_profile.email_input"
        Layout.fillWidth: true
        label: qsTr("Email")
        placeholder: qsTr("Enter your email address here")
        required: true
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        errorText: root.entry.emailError
        disabled: root.entry.deleting
        onEdited: text => root.entry.setTypedEmail(text)
        onAccepted: root.entry.accept()
    }

    RequiredFieldsNotice {
        Layout.fillWidth: true
    }

    AppErrorBox {
        objectName: "delete_profile.error"
        Layout.fillWidth: true
        text: root.entry.errorText
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 10

        AppButton {
            objectName: "delete_profile.cancel_button"
            Layout.fillWidth: true
            variant: "secondary"
            text: qsTr("Cancel")
            disabled: root.entry.deleting
            tapAction: () => root.entry.close(undefined)
        }
        AppButton {
            objectName: "delete_profile.accept_button"
            Layout.fillWidth: true
            text: qsTr("Accept")
            loading: root.entry.deleting
            disabled: !root.entry.canAccept
            tapAction: () => root.entry.accept()
        }
    }
}
