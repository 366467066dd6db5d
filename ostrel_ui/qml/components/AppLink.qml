import QtQuick
import Ostrel.Ui

// An inline text link: opens `url` through the platform, or runs `tapAction`.
Text {
    id: root

    property string url
    property var tapAction: null
    property color linkColor: AppTheme.accent

    color: linkColor
    font.pixelSize: AppTheme.fontBody
    font.underline: mouse.containsMouse || activeFocus
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: activate()
    Keys.onReturnPressed: activate()
    Keys.onSpacePressed: activate()

    function activate() {
        if (typeof tapAction === "function")
            tapAction() // qmllint disable type
        else if (url.length)
            AppPlatform.openUrl(url)
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activate()
    }
}
