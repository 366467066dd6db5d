import QtQuick
import Ostrel.Ui
import Ostrel.App

// An answer ends the module early: Yes closes with true, No and the close button without a
// result. The text (quoting the answer) comes with the entry.
AppModal {
    id: root

    required property ModuleConfirmEntry entry

    objectName: "terminate_module.modal"
    cardMaxWidth: 456
    title: qsTr("Finish module")
    description: root.entry.message
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => root.entry.close(undefined)

    Connections {
        target: root.entry
        function onClosed(result: var) { root.finish(result) }
    }

    ModalActionRow {
        secondaryObjectName: "terminate_module.cancel_button"
        primaryObjectName: "terminate_module.confirm_button"
        secondaryText: qsTr("No")
        primaryText: qsTr("Yes")
        secondaryAction: () => root.entry.close(undefined)
        primaryAction: () => root.entry.close(true)
    }
}
