import QtQuick
import Ostrel.Ui
import Ostrel.App

// Finishing the module: Accept closes with true, Cancel and the close button without a result.
AppModal {
    id: root

    required property ModuleConfirmEntry entry

    objectName: "finish_module.modal"
    cardMaxWidth: 456
    title: qsTr("Finish module")
    description: qsTr("Review your answers. Once confirmed, you won't be able to change them — the module switches to read-only.")
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => root.entry.close(undefined)

    Connections {
        target: root.entry
        function onClosed(result: var) { root.finish(result) }
    }

    ModalActionRow {
        secondaryObjectName: "finish_module.cancel_button"
        primaryObjectName: "finish_module.confirm_button"
        secondaryText: qsTr("Cancel")
        primaryText: qsTr("Accept")
        secondaryAction: () => root.entry.close(undefined)
        primaryAction: () => root.entry.close(true)
    }
}
