import QtQuick
import QtQuick.Templates as T
import Ostrel.Ui

// A square icon-only button; `label` is what assistive technology reads.
T.Button {
    id: root

    property url iconSource
    property string label
    property var tapAction: null
    property color iconColor: AppTheme.textSecondary
    property real iconSize: 18

    implicitWidth: 36
    implicitHeight: 36
    enabled: typeof tapAction === "function"
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.name: label
    Accessible.role: Accessible.Button
    // Qt Quick buttons ignore the accessibility press action: forward it.
    Accessible.onPressAction: if (root.enabled) root.clicked()
    onClicked: tapAction() // qmllint disable type

    background: Rectangle {
        radius: AppTheme.radius
        color: root.hovered ? Qt.rgba(0.5, 0.5, 0.6, 0.16) : "transparent"
        border.width: root.visualFocus ? 2 : 0
        border.color: AppTheme.focusRing
    }
    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            source: root.iconSource
            size: root.iconSize
            color: root.iconColor
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
