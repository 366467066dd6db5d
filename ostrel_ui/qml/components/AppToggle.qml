import QtQuick
import QtQuick.Templates as T
import Ostrel.Ui

// A labelled switch.
T.Switch {
    id: root

    property string label
    property var toggleAction: null

    text: label
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    spacing: 10
    implicitHeight: Math.max(28, contentItem.implicitHeight)
    implicitWidth: indicator.width + spacing + contentItem.implicitWidth
    Accessible.name: label
    Accessible.role: Accessible.CheckBox
    // Qt Quick switches ignore the accessibility actions: forward them.
    Accessible.onPressAction: if (root.enabled) { root.toggle(); root.toggled() }
    Accessible.onToggleAction: if (root.enabled) { root.toggle(); root.toggled() }
    onToggled: if (typeof toggleAction === "function") toggleAction(checked) // qmllint disable type

    indicator: Rectangle {
        x: root.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 22
        radius: 11
        color: root.checked ? AppTheme.accent : AppTheme.disabledFill
        border.width: root.visualFocus ? 2 : 0
        border.color: AppTheme.focusRing

        Rectangle {
            x: root.checked ? parent.width - width - 3 : 3
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            radius: 8
            color: "#ffffff"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }

    contentItem: Text {
        leftPadding: root.indicator.width + root.spacing
        verticalAlignment: Text.AlignVCenter
        text: root.label
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.fontBody
        wrapMode: Text.Wrap
    }
}
