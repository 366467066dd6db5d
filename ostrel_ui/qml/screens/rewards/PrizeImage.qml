import QtQuick
import Ostrel.Ui

// A prize's picture from the network; a placeholder with a generic image icon while there is
// no address, while it loads and when it fails.
Rectangle {
    id: root

    property string source

    readonly property bool placeholderShown: image.status !== Image.Ready

    radius: AppTheme.radius
    color: AppTheme.surfaceMuted
    clip: true
    Accessible.ignored: true

    Image {
        id: image
        anchors.fill: parent
        anchors.margins: 8
        source: root.source
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        sourceSize.width: width * Screen.devicePixelRatio
        sourceSize.height: height * Screen.devicePixelRatio
        visible: status === Image.Ready
    }
    AppIcon {
        objectName: "rewards.prize_placeholder"
        anchors.centerIn: parent
        visible: root.placeholderShown
        source: AppIcons.image
        size: Math.min(40, root.height / 2)
        color: AppTheme.textMuted
    }
}
