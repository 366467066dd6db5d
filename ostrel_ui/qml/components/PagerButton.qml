import QtQuick
import QtQuick.Templates as T
import Ostrel.Ui

// One button of AppPagination: a page number or an arrow. An inactive button does nothing and
// shows a forbidden cursor (it stays enabled so that the cursor shows); the current page is
// outlined and announced as selected.
T.AbstractButton {
    id: root

    property url iconSource
    property string label
    property bool active: true
    property bool selected: false
    property var tapAction: null

    implicitWidth: Math.max(32, contentItem.implicitWidth + 12)
    implicitHeight: 32
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selected: selected
    // Qt Quick buttons ignore the accessibility press action: forward it.
    Accessible.onPressAction: if (root.enabled) root.clicked()
    onClicked: if (active && typeof tapAction === "function") tapAction() // qmllint disable type

    background: Rectangle {
        radius: 6
        color: root.hovered && root.active ? AppTheme.accentSoft : "transparent"
        border.width: root.selected || root.visualFocus ? (root.visualFocus ? 2 : 1) : 0
        border.color: root.visualFocus ? AppTheme.focusRing : AppTheme.accent
    }
    contentItem: Item {
        implicitWidth: icon.visible ? icon.width : number.implicitWidth
        AppIcon {
            id: icon
            anchors.centerIn: parent
            visible: String(root.iconSource).length > 0
            source: root.iconSource
            size: 16
            color: root.active ? AppTheme.textPrimary : AppTheme.disabledText
        }
        Text {
            id: number
            anchors.centerIn: parent
            visible: !icon.visible
            text: root.text
            textFormat: Text.PlainText
            color: root.selected ? AppTheme.accent : AppTheme.textPrimary
            font.pixelSize: AppTheme.fontBody
            font.weight: root.selected ? Font.Bold : Font.Normal
        }
    }

    HoverHandler {
        cursorShape: root.active ? Qt.PointingHandCursor : Qt.ForbiddenCursor
    }
}
