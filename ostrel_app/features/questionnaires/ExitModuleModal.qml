import QtQuick
import Ostrel.Ui
import Ostrel.App

// Leaving without finishing: Accept closes with true, Cancel and the close button without a result.
AppModal {
    id: root

    required property ModuleConfirmEntry entry

    objectName: "exit_module.modal"
    cardMaxWidth: 456
    title: qsTr("Exit questionnaire")
    description: qsTr("You're about to leave the questionnaire without finishing it.\n\nYour progress is saved automatically, and you can pick up where you left off at any time.")
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => root.entry.close(undefined)

    Connections {
        target: root.entry
        function onClosed(result: var) { root.finish(result) }
    }

    ModalActionRow {
        secondaryObjectName: "exit_module.cancel_button"
        primaryObjectName: "exit_module.confirm_button"
        secondaryText: qsTr("Cancel")
        primaryText: qsTr("Accept")
        secondaryAction: () => root.entry.close(undefined)
        primaryAction: () => root.entry.close(true)
    }
}
