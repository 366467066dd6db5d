import QtQuick
import Ostrel.Ui

// The status of one analysis as a rounded badge (140 by 24). An error adds a help icon whose
// tooltip points to support; `forceTooltip` keeps it open (the guided tour).
Item {
    id: root

    // Wire name of the status: idle, scanning, validating, completed, error, cancelled.
    property string status
    property string rowId
    property bool forceTooltip: false

    // Background and border per status; idle and cancelled use their status colour faded.
    readonly property var colourTable: ({
        completed: ["#95EEE6", "#14AD9E"],
        error: ["#FFB4B5", "#FF4E50"],
        scanning: ["#FFEB99", "#FFCE00"],
        validating: ["#D699F2", "#E600FB"],
        idle: [Qt.rgba(0x4C / 255, 0x4C / 255, 0x4C / 255, 0.12), Qt.rgba(0x4C / 255, 0x4C / 255, 0x4C / 255, 0.40)],
        cancelled: [Qt.rgba(0xB4 / 255, 0x58 / 255, 0x17 / 255, 0.12), Qt.rgba(0xB4 / 255, 0x58 / 255, 0x17 / 255, 0.40)]
    })
    readonly property var colours: colourTable[status] || colourTable.idle
    readonly property color borderColour: colours[1]
    // "Completed" reads "Finalizado" here in Spanish, unlike the generic status label.
    readonly property string label: status === "completed" ? qsTr("Completed")
                                                           : L10n.localizedStatusLabel(status)

    implicitWidth: 140
    implicitHeight: 24

    Rectangle {
        id: pill
        anchors.fill: parent
        radius: height / 2
        color: root.colours[0]
        border.color: root.colours[1]
        border.width: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: root.label

        Row {
            anchors.centerIn: parent
            spacing: 4

            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, pill.width - (help.visible ? 40 : 16))
                text: root.label
                elide: Text.ElideRight
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.fontSmall
                font.weight: Font.DemiBold
            }
            AppTooltip {
                id: help
                objectName: "scan_results.error_tooltip." + root.rowId
                anchors.verticalCenter: parent.verticalCenter
                visible: root.status === "error"
                text: qsTr("If you need help, you can contact support from the website.")
                forceOpen: root.forceTooltip

                AppIcon {
                    source: AppIcons.help
                    size: 14
                    color: AppTheme.textPrimary
                }
            }
        }
    }
}
