import QtQuick
import Ostrel.Ui

// The mark of a choice: a round radio for single choice, a square box for multiple choice.
Rectangle {
    id: root

    property bool checked: false
    property bool multiple: false

    implicitWidth: 20
    implicitHeight: 20
    radius: multiple ? 4 : width / 2
    color: checked && multiple ? AppTheme.accent : AppTheme.surface
    border.width: 2
    border.color: checked ? AppTheme.accent : AppTheme.border
    Accessible.ignored: true

    Rectangle {
        visible: root.checked && !root.multiple
        anchors.centerIn: parent
        width: 10
        height: 10
        radius: 5
        color: AppTheme.accent
    }
    AppIcon {
        visible: root.checked && root.multiple
        anchors.centerIn: parent
        source: AppIcons.check
        size: 14
        color: AppTheme.textOnAccent
    }
}
