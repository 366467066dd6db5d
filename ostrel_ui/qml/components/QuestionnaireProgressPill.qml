import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// Answered of total: "12/25" with a thin bar filled to that share (clamped, empty when the total
// is below 1). A dot marks where the bar ends while it is not full; the end marker fills in once
// it is.
Rectangle {
    id: root

    required property int done
    required property int total

    readonly property real fraction: total < 1 ? 0 : Math.max(0, Math.min(1, done / total))
    readonly property bool full: fraction >= 1

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 32
    radius: height / 2
    color: AppTheme.surfaceMuted
    Accessible.role: Accessible.ProgressBar
    Accessible.name: done + "/" + total

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8

        Row {
            Text {
                text: root.done
                font.pixelSize: AppTheme.fontBody
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            Text {
                text: "/" + root.total
                font.pixelSize: AppTheme.fontBody
                color: AppTheme.textSecondary
            }
        }

        Item {
            objectName: root.objectName + ".bar"
            readonly property real fraction: root.fraction
            Layout.fillWidth: true
            Layout.minimumWidth: 40
            Layout.preferredWidth: 64
            implicitHeight: 10

            Rectangle {
                id: track
                anchors.left: parent.left
                anchors.right: endMarker.left
                anchors.rightMargin: 2
                anchors.verticalCenter: parent.verticalCenter
                height: 4
                radius: 2
                color: AppTheme.border

                Rectangle {
                    width: track.width * root.fraction
                    height: parent.height
                    radius: 2
                    color: AppTheme.accent
                }
                Rectangle {
                    // The bar's current end.
                    visible: !root.full
                    x: track.width * root.fraction - width / 2
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: AppTheme.accent
                }
            }
            Rectangle {
                id: endMarker
                objectName: root.objectName + ".end"
                readonly property bool filled: root.full
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                radius: 5
                color: root.full ? AppTheme.accent : AppTheme.surface
                border.width: 2
                border.color: root.full ? AppTheme.accent : AppTheme.border
            }
        }
    }
}
