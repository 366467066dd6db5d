import QtQuick
import Ostrel.Ui

// "Sign out?" confirmation: finishes with true only for "Yes".
AppModal {
    id: root

    objectName: "top_bar.logout_modal"
    title: qsTr("Sign out")
    description: qsTr("Are you sure you want to sign out?")
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => root.finish(false)

    ModalActionRow {
        secondaryObjectName: "top_bar.logout_modal.cancel_button"
        primaryObjectName: "top_bar.logout_modal.confirm_button"
        secondaryText: qsTr("No")
        primaryText: qsTr("Yes")
        secondaryAction: () => root.finish(false)
        primaryAction: () => root.finish(true)
    }
}
