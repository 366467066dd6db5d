import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// The outcome of a redemption (or why it could not start), with one full-width "Accept".
AppModal {
    id: root

    required property RedeemDialogEntry entry

    objectName: "rewards.redeem_modal"
    cardMaxWidth: 380
    title: entry.title
    description: entry.message
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => root.entry.close(undefined)

    Connections {
        target: root.entry
        function onClosed(result: var) { root.finish(result) }
    }

    AppButton {
        objectName: "rewards.redeem_modal.accept_button"
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: qsTr("Accept")
        tapAction: () => root.entry.close(undefined)
    }
}
