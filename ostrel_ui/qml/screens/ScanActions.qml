import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// "Run analysis" and, when scheduling is possible or a schedule exists, "Schedule analysis":
// stacked full width on compact layouts, otherwise right-aligned, 170 wide each (wider when a
// translation needs it).
GridLayout {
    id: root

    property bool compact: false
    property bool canStartAnalysis: false
    property bool showSchedule: false
    property var runAction: null
    property var scheduleAction: null
    // Tour target keys ("" outside the tour).
    property string runTourKey
    property string scheduleTourKey

    readonly property Item runButton: run
    readonly property Item scheduleButton: schedule

    columns: compact ? 1 : 3
    rowSpacing: 8
    columnSpacing: 12

    Item {
        visible: !root.compact
        Layout.fillWidth: true
    }
    AppButton {
        id: run
        property string tourKey: root.runTourKey
        objectName: "scan_actions.analysis_button"
        Layout.fillWidth: root.compact
        Layout.preferredWidth: root.compact ? -1 : Math.max(170, implicitWidth)
        text: qsTr("Run analysis")
        disabled: !root.canStartAnalysis
        tapAction: root.runAction
    }
    AppButton {
        id: schedule
        property string tourKey: root.scheduleTourKey
        objectName: "scan_actions.schedule_button"
        visible: root.showSchedule
        Layout.fillWidth: root.compact
        Layout.preferredWidth: root.compact ? -1 : Math.max(170, implicitWidth)
        variant: "secondary"
        text: qsTr("Schedule analysis")
        tapAction: root.scheduleAction
    }
}
