import QtQuick
import Ostrel.Ui

// A small red warning box: some answered questions changed since they were answered. Hovering
// it explains what to do.
AppTooltip {
    id: root

    text: qsTr("Review your saved answers and update any data that has changed.")

    Rectangle {
        width: 32
        height: 24
        radius: 6
        color: AppTheme.danger

        AppIcon {
            anchors.centerIn: parent
            source: AppIcons.warning
            size: 14
            color: AppTheme.textOnAccent
        }
    }
}
