import QtQuick
import QtQuick.Templates as T
import Ostrel.Ui

// One navigation entry of the top bar or the drawer.
T.AbstractButton {
    id: root

    required property string label
    required property url iconSource
    property bool active: false
    property var tapAction: null
    property bool inDrawer: false

    implicitHeight: inDrawer ? 44 : 40
    implicitWidth: row.implicitWidth + 28
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.selected: active
    // Qt Quick buttons ignore the accessibility press action: forward it.
    Accessible.onPressAction: if (root.enabled) root.clicked()
    onClicked: if (typeof tapAction === "function") tapAction() // qmllint disable type

    background: Rectangle {
        radius: AppTheme.radius
        color: root.active ? Qt.rgba(0.36, 0.48, 0.85, 0.28)
               : root.hovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
        border.width: root.visualFocus ? 2 : 0
        border.color: AppTheme.focusRing
    }

    contentItem: Item {
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: root.inDrawer ? 14 : (parent.width - width) / 2
            spacing: 8
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                source: root.iconSource
                size: 18
                color: root.active ? "#ffffff" : AppTheme.chromeTextMuted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                textFormat: Text.PlainText
                color: root.active ? "#ffffff" : AppTheme.chromeTextMuted
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
