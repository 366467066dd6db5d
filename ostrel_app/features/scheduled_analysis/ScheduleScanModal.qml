import QtQuick
import Ostrel.Ui
import Ostrel.App

// The schedule dialog. Opened with Dialogs.showAppDialog(host, component,
// { currentSchedules: [...] }); it finishes with the chosen list (the shape of
// scheduleChoicesFromVariant: {frequency, hour, minute, weekday}) or with undefined when
// dismissed. The dashboard hands a list to its applySchedules().
AppModal {
    id: root

    // The device's schedules now, in the same shape as the result.
    property var currentSchedules: []

    objectName: "schedule_scan.modal"
    title: qsTr("Schedule analysis")
    closeButtonLabel: qsTr("Close dialog")
    closeOnOutside: true
    closeAction: () => root.finish(undefined)
}
