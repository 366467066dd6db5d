import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// "This action will use …€ from your balance": Cancel closes with false, Accept with true, the
// close button without a result.
AppModal {
    id: root

    required property RedeemDialogEntry entry

    objectName: "rewards.redeem_confirm_modal"
    cardMaxWidth: 380
    title: entry.title
    description: entry.message
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => root.entry.close(undefined)

    Connections {
        target: root.entry
        function onClosed(result: var) { root.finish(result) }
    }

    ModalActionRow {
        secondaryObjectName: "rewards.redeem_confirm_modal.cancel_button"
        primaryObjectName: "rewards.redeem_confirm_modal.accept_button"
        secondaryText: qsTr("Cancel")
        primaryText: qsTr("Accept")
        secondaryAction: () => root.entry.close(false)
        primaryAction: () => root.entry.close(true)
    }
}
