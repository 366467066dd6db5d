import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// Renames the account: "Save changes" only for a new, non-empty name.
AppModal {
    id: root

    required property EditProfileEntry entry

    objectName: "edit_profile.modal"
    title: qsTr("Edit profile")
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => root.entry.close(undefined)
    onOpened: nameInput.field.forceActiveFocus()

    Connections {
        target: root.entry
        function onClosed(result: var) { root.finish(result) }
    }

    InfoRow {
        objectName: "edit_profile.email_row"
        Layout.fillWidth: true
        label: qsTr("Email")
        value: root.entry.email
    }

    AppInput {
        id: nameInput
        objectName: "edit_profile.name_input"
        Layout.fillWidth: true
        label: qsTr("Name")
        placeholder: qsTr("Enter your name here")
        required: true
        text: root.entry.currentName
        errorText: root.entry.nameError
        onEdited: text => root.entry.setName(text)
        onAccepted: root.entry.save()
    }

    RequiredFieldsNotice {
        Layout.fillWidth: true
    }

    ModalActionRow {
        secondaryObjectName: "edit_profile.cancel_button"
        primaryObjectName: "edit_profile.save_button"
        secondaryText: qsTr("Cancel")
        primaryText: qsTr("Save changes")
        primaryDisabled: !root.entry.canSave
        secondaryAction: () => root.entry.close(undefined)
        primaryAction: () => root.entry.save()
    }
}
