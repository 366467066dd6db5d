import QtQuick
import Ostrel.Ui

// A help bubble above its child. Opens while the pointer hovers the child (the change is
// applied after the current event); `forceOpen` keeps it shown (used by the guided tour).
Item {
    id: root

    property string text
    property bool forceOpen: false
    property string bubbleSuffix: ".bubble"
    default property alias content: holder.data

    property bool _hovered: false
    readonly property bool open: forceOpen || _hovered

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Accessible.name: text
    Accessible.role: Accessible.ToolTip

    Item {
        id: holder
        anchors.fill: parent
    }

    HoverHandler {
        onHoveredChanged: {
            const hovered = this.hovered
            Qt.callLater(() => root._hovered = hovered)
        }
    }

    Rectangle {
        objectName: root.objectName + root.bubbleSuffix
        visible: root.open
        enabled: false
        z: 100
        width: Math.min(bubbleText.implicitWidth + 20, 280)
        height: bubbleText.implicitHeight + 12
        anchors.bottom: parent.top
        anchors.bottomMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        radius: 6
        color: AppTheme.chrome
        Accessible.ignored: true

        Text {
            id: bubbleText
            anchors.fill: parent
            anchors.margins: 6
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.chromeText
            font.pixelSize: AppTheme.fontSmall
        }
    }
}
