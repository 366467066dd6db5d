import QtQuick
import QtQuick.Templates as T
import Ostrel.Ui

// A row of a pop-up menu.
T.ItemDelegate {
    id: root

    property url iconSource
    property var tapAction: null

    implicitHeight: 38
    implicitWidth: row.implicitWidth + 24
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    // Qt Quick buttons ignore the accessibility press action: forward it.
    Accessible.onPressAction: if (root.enabled) root.clicked()
    onClicked: if (typeof tapAction === "function") tapAction() // qmllint disable type

    background: Rectangle {
        radius: 6
        color: root.hovered || root.visualFocus ? AppTheme.accentSoft : "transparent"
    }
    contentItem: Item {
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: 10
            spacing: 10
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: String(root.iconSource).length > 0
                source: root.iconSource
                size: 16
                color: AppTheme.textSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                textFormat: Text.PlainText
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.fontBody
            }
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
