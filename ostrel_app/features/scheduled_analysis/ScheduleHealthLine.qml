import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// The schedule's health under the periodicity label: next run, last run, whether it runs while
// logged out, and a warning with "Repair" when the system task is broken. Shows nothing while
// the device has no schedules. Self-contained: it reads its own view model.
ColumnLayout {
    id: root

    // Qt.AlignLeft, Qt.AlignRight or Qt.AlignHCenter, as the periodicity label above it.
    property int alignment: Qt.AlignRight
    property color color: AppTheme.textSecondary

    // Narrow: next and last run on lines of their own rather than one wrapped sentence.
    readonly property bool stacked: width < 560
    readonly property string summary: stacked || vm.lastRunText.length === 0 ? vm.nextRunText
        : vm.nextRunText.length === 0 ? vm.lastRunText
        : vm.nextRunText + " · " + vm.lastRunText
    readonly property int textAlignment: alignment === Qt.AlignLeft ? Text.AlignLeft
        : alignment === Qt.AlignHCenter ? Text.AlignHCenter : Text.AlignRight

    objectName: "schedule_health.line"
    visible: vm.shown
    spacing: 6

    ScheduleHealthViewModel {
        id: vm
    }

    // systemd's next elapse moves after every wake-up.
    Timer {
        interval: 5 * 60 * 1000
        repeat: true
        running: root.visible
        onTriggered: vm.refresh()
    }

    Text {
        objectName: "schedule_health.summary"
        Layout.fillWidth: true
        visible: text.length > 0
        horizontalAlignment: root.textAlignment
        wrapMode: Text.Wrap
        text: root.summary
        color: root.color
        font.pixelSize: AppTheme.fontSmall + 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        objectName: "schedule_health.last_run"
        Layout.fillWidth: true
        visible: root.stacked && text.length > 0
        horizontalAlignment: root.textAlignment
        wrapMode: Text.Wrap
        text: vm.lastRunText
        color: root.color
        font.pixelSize: AppTheme.fontSmall + 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        objectName: "schedule_health.lingering"
        Layout.fillWidth: true
        visible: text.length > 0
        horizontalAlignment: root.textAlignment
        wrapMode: Text.Wrap
        text: vm.lingeringText
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fontSmall
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        objectName: "schedule_health.warning"
        Layout.fillWidth: true
        Layout.maximumWidth: 560
        Layout.alignment: root.alignment
        visible: vm.warningText.length > 0
        implicitHeight: warningRow.implicitHeight + 16
        radius: AppTheme.radius
        color: AppTheme.dangerSoft
        border.width: 1
        border.color: AppTheme.danger
        Accessible.role: Accessible.AlertMessage
        Accessible.name: vm.warningText

        RowLayout {
            id: warningRow
            anchors.fill: parent
            anchors.margins: 8
            spacing: 10

            AppIcon {
                Layout.alignment: Qt.AlignTop
                source: AppIcons.error
                color: AppTheme.danger
            }
            Text {
                Layout.fillWidth: true
                text: vm.warningText
                wrapMode: Text.Wrap
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.fontSmall + 1
                Accessible.ignored: true
            }
            AppButton {
                objectName: "schedule_health.repair_button"
                visible: vm.canRepair || vm.repairing
                variant: "outline"
                implicitHeight: 32
                text: qsTr("Repair")
                loading: vm.repairing
                tapAction: () => vm.repair()
            }
        }
    }
}
