import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// One numbered dot per question showing its state, and the legend. The dots only show progress:
// moving between questions is Previous / Next.
ColumnLayout {
    id: root

    // {number, status} per question; status "selected", "excluded", "answered" or "unanswered".
    required property var entries
    property string tourKey

    function fillOf(status: string): color {
        return status === "selected" ? AppTheme.accent
             : status === "answered" ? AppTheme.accentSoft
             : status === "excluded" ? AppTheme.disabledFill : AppTheme.surface
    }
    // Answered dots keep an accent ring so they never read as excluded or unanswered.
    function borderOf(status: string): color {
        return status === "answered" ? AppTheme.accent : AppTheme.border
    }
    function textOf(status: string): color {
        return status === "selected" ? AppTheme.textOnAccent
             : status === "excluded" ? AppTheme.disabledText : AppTheme.textPrimary
    }
    function statusLabel(status: string): string {
        return status === "selected" ? qsTr("Selected question")
             : status === "answered" ? qsTr("Answered")
             : status === "excluded" ? qsTr("Excluded") : qsTr("Unanswered")
    }

    objectName: "module_details.question_navigator"
    spacing: 16

    Flow {
        Layout.fillWidth: true
        spacing: 8

        Repeater {
            model: root.entries

            // qmllint disable unqualified
            delegate: Rectangle {
                required property var modelData

                objectName: "module_details.question." + modelData.number
                width: 24
                height: 24
                radius: 12
                color: root.fillOf(modelData.status)
                border.width: modelData.status === "unanswered" || modelData.status === "answered" ? 1 : 0
                border.color: root.borderOf(modelData.status)
                enabled: false
                Accessible.role: Accessible.Button
                Accessible.name: String(modelData.number)
                Accessible.description: root.statusLabel(modelData.status)

                Text {
                    anchors.centerIn: parent
                    text: parent.modelData.number
                    color: root.textOf(parent.modelData.status)
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.DemiBold
                }
                HoverHandler { cursorShape: Qt.ForbiddenCursor }
            }
            // qmllint enable unqualified
        }
    }

    ColumnLayout {
        objectName: "module_details.legend"
        Layout.fillWidth: true
        spacing: 6

        Text {
            text: qsTr("Legend")
            font.pixelSize: AppTheme.fontBody
            font.weight: Font.DemiBold
            color: AppTheme.textPrimary
        }
        Repeater {
            model: ["unanswered", "answered", "selected", "excluded"]

            // qmllint disable unqualified
            delegate: RowLayout {
                required property string modelData
                spacing: 8

                Rectangle {
                    width: 14
                    height: 14
                    radius: 7
                    color: root.fillOf(parent.modelData)
                    border.width: parent.modelData === "unanswered" || parent.modelData === "answered" ? 1 : 0
                    border.color: root.borderOf(parent.modelData)
                }
                Text {
                    text: root.statusLabel(parent.modelData)
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
            }
            // qmllint enable unqualified
        }
    }
}
