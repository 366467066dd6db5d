import QtQuick
import Ostrel.Ui

// Before a whole-device analysis: finishes with true for "Accept", with nothing otherwise.
AppModal {
    id: root

    objectName: "full_analysis_confirm.modal"
    title: qsTr("Run analysis")
    description: qsTr("We're going to scan your entire device. This can take several minutes, so make sure it stays plugged in until it finishes.")
    closeButtonLabel: qsTr("Close dialog")
    closeOnOutside: true
    closeAction: () => root.finish(undefined)

    ModalActionRow {
        secondaryObjectName: "full_analysis_confirm.cancel_button"
        primaryObjectName: "full_analysis_confirm.accept_button"
        secondaryText: qsTr("Cancel")
        primaryText: qsTr("Accept")
        secondaryAction: () => root.finish(undefined)
        primaryAction: () => root.finish(true)
    }
}
