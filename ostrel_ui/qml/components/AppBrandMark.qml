import QtQuick
import QtQuick.Templates as T
import Ostrel.Ui

// The app symbol and name; a link to the start page.
T.AbstractButton {
    id: root

    property var tapAction: null

    implicitWidth: row.implicitWidth
    implicitHeight: 40
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Link
    Accessible.name: "Solvane"
    // Qt Quick buttons ignore the accessibility press action: forward it.
    Accessible.onPressAction: if (root.enabled) root.clicked()
    onClicked: if (typeof tapAction === "function") tapAction() // qmllint disable type

    contentItem: Item {
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/Ostrel/Ui/assets/symbol.png"
                width: 30
                height: 30
                sourceSize.width: 60
                sourceSize.height: 60
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Solvane"
                color: AppTheme.chromeText
                font.pixelSize: 18
                font.weight: Font.Bold
                font.letterSpacing: 1
            }
        }
    }
    background: Rectangle {
        color: "transparent"
        radius: AppTheme.radius
        border.width: root.visualFocus ? 2 : 0
        border.color: AppTheme.focusRing
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
