import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The running analysis: title, percentage and bar, and one button; or, when it failed, the
// failure text with "Cancel" and "Retry analysis". Only the failure view closes from outside.
AppModal {
    id: root

    property bool failed: false
    // "running", "completed" or "failed".
    property string titleKind: "running"
    property int percentage: 0
    // 0..1, or below 0 for an indeterminate bar.
    property real barValue: -1
    property bool barComplete: false
    // "cancel" or "accept".
    property string buttonKind: "accept"
    property bool buttonEnabled: true
    property var cancelAction: null
    property var retryAction: null
    // What screen readers were last told.
    property string announcement

    function titleFor(kind: string): string {
        switch (kind) {
        case "failed": return qsTr("Analysis failed")
        case "completed": return qsTr("Analysis completed")
        }
        return qsTr("Running analysis")
    }

    // A status change announces the title; a percentage step announces the percentage.
    function announce(kind: string, title: string, value: int) {
        announcement = kind === "title" ? titleFor(title) : qsTr("Percentage: %1%").arg(value)
    }

    objectName: "scan_progress.modal"
    title: titleFor(failed ? "failed" : titleKind)
    description: failed ? qsTr("The analysis could not be completed successfully. Try again or contact support from the website.") : ""
    closeButtonLabel: failed ? qsTr("Close dialog") : ""
    closeOnOutside: failed
    closeAction: () => root.finish(undefined)

    ColumnLayout {
        Layout.fillWidth: true
        visible: !root.failed
        spacing: 10

        Rectangle {
            id: bar
            objectName: "scan_progress.bar"
            Layout.fillWidth: true
            Layout.preferredHeight: 8
            radius: 4
            color: AppTheme.surfaceMuted
            clip: true
            Accessible.role: Accessible.ProgressBar
            Accessible.name: qsTr("Scan progress")

            Rectangle {
                visible: root.barValue >= 0
                width: parent.width * Math.max(0, Math.min(1, root.barValue))
                height: parent.height
                radius: 4
                color: root.barComplete ? "#000000" : AppTheme.accent
                Behavior on width { NumberAnimation { duration: 300 } }
            }
            Rectangle {
                // Indeterminate: a segment sweeping across.
                id: sweep
                visible: root.barValue < 0
                width: parent.width * 0.3
                height: parent.height
                radius: 4
                color: AppTheme.accent
                NumberAnimation on x {
                    running: sweep.visible
                    from: -sweep.width
                    to: bar.width
                    duration: 1200
                    loops: Animation.Infinite
                }
            }
        }
        Text {
            objectName: "scan_progress.text"
            Layout.fillWidth: true
            textFormat: Text.StyledText
            text: qsTr("Percentage: %1%").arg("<b>" + root.percentage) + "</b>"
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.fontBody
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Percentage: %1%").arg(root.percentage)
        }
        AppButton {
            objectName: "scan_progress.action_button"
            Layout.fillWidth: true
            Layout.topMargin: 8
            variant: root.buttonKind === "cancel" ? "secondary" : "primary"
            text: root.buttonKind === "cancel" ? qsTr("Cancel") : qsTr("Accept")
            disabled: !root.buttonEnabled
            tapAction: root.buttonKind === "cancel" ? root.cancelAction : () => root.finish(undefined)
        }
    }

    ModalActionRow {
        visible: root.failed
        secondaryObjectName: "scan_progress.cancel_button"
        primaryObjectName: "scan_progress.retry_button"
        secondaryText: qsTr("Cancel")
        primaryText: qsTr("Retry analysis")
        secondaryAction: () => root.finish(undefined)
        primaryAction: root.retryAction
    }

    Text {
        // A live region for screen readers; it takes no room.
        objectName: "scan_progress.announcement"
        Layout.preferredHeight: 0
        Layout.preferredWidth: 0
        visible: true
        opacity: 0
        text: root.announcement
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.announcement
    }
}
