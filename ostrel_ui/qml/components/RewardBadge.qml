import QtQuick
import Ostrel.Ui

// The reward of a wave: its amount, after a check mark once it is earned.
Rectangle {
    id: root

    property string amount: "5€"
    required property bool pending

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 32
    radius: height / 2
    color: pending ? AppTheme.surfaceMuted : AppTheme.successSoft
    border.width: 1
    border.color: pending ? AppTheme.border : AppTheme.success
    Accessible.role: Accessible.StaticText
    Accessible.name: amount
    Accessible.checkable: true
    Accessible.checked: !pending

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4

        AppIcon {
            objectName: root.objectName + ".check"
            anchors.verticalCenter: parent.verticalCenter
            visible: !root.pending
            source: AppIcons.check
            size: 14
            color: AppTheme.success
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.amount
            font.pixelSize: AppTheme.fontBody
            font.weight: Font.Bold
            color: root.pending ? AppTheme.textSecondary : AppTheme.success
        }
    }
}
