import QtQuick
import Ostrel.Ui

// Every analysis so far ended in error: finishes with true for "Retry analysis", false for
// "Cancel", nothing when closed otherwise.
AppModal {
    id: root

    objectName: "no_valid_analysis.modal"
    title: qsTr("No valid analysis")
    description: qsTr("All analyses performed have finished with an error. Try again or check that the analysis ran correctly.")
    closeButtonLabel: qsTr("Close dialog")
    closeOnOutside: true
    closeAction: () => root.finish(undefined)

    ModalActionRow {
        secondaryObjectName: "no_valid_analysis.cancel_button"
        primaryObjectName: "no_valid_analysis.retry_button"
        secondaryText: qsTr("Cancel")
        primaryText: qsTr("Retry analysis")
        secondaryAction: () => root.finish(false)
        primaryAction: () => root.finish(true)
    }
}
