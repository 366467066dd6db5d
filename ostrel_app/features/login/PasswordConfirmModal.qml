import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// Asks for the account password and hands it to the caller's check.
AppModal {
    id: root

    required property PasswordConfirmEntry entry
    property bool revealed: false

    function submit() {
        if (!root.entry.submitting)
            root.entry.submit(input.text)
    }

    objectName: "password_confirm.modal"
    title: entry.title.length ? entry.title : qsTr("Update password")
    description: entry.description.length ? entry.description
                 : qsTr("The password stored on this device is no longer valid. Enter the current one to sign in and update it.")
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => { if (!root.entry.submitting) root.entry.close(undefined) }
    onOpened: input.field.forceActiveFocus()

    Connections {
        target: root.entry
        function onClosed(result: var) { root.finish(result) }
    }

    InfoRow {
        Layout.fillWidth: true
        label: qsTr("Email")
        value: root.entry.email
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        AppInput {
            id: input
            objectName: "password_confirm.input"
            Layout.fillWidth: true
            label: qsTr("Current password")
            placeholder: qsTr("Enter your current password")
            required: true
            obscured: !root.revealed
            disabled: root.entry.submitting
            onEdited: root.entry.edited()
            onAccepted: root.submit()
        }
        AppIconButton {
            objectName: "password_confirm.toggle"
            Layout.alignment: Qt.AlignBottom
            Layout.bottomMargin: 2
            iconSource: AppIcons.url(root.revealed ? "view-conceal" : "view-reveal")
            label: root.revealed ? qsTr("Hide password") : qsTr("Show password")
            tapAction: () => root.revealed = !root.revealed
        }
    }

    Text {
        objectName: "password_confirm.error"
        Layout.fillWidth: true
        visible: root.entry.errorText.length > 0
        text: root.entry.errorText
        color: AppTheme.danger
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.fontSmall
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    RequiredFieldsNotice {
        Layout.fillWidth: true
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 10

        AppButton {
            objectName: "password_confirm.cancel_button"
            Layout.fillWidth: true
            variant: "secondary"
            text: qsTr("Cancel")
            disabled: root.entry.submitting
            tapAction: () => root.entry.close(undefined)
        }
        AppButton {
            objectName: "password_confirm.submit_button"
            Layout.fillWidth: true
            text: root.entry.submitLabel.length ? root.entry.submitLabel : qsTr("Sign in and save")
            loading: root.entry.submitting
            tapAction: () => root.submit()
        }
    }
}
