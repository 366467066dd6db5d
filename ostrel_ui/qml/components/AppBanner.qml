import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// A transient notification at the bottom of the window. Created by Banners.show; it removes
// itself after `duration` ms. Placement: full width less 16 px margins on compact layouts,
// otherwise at the right edge, at most 320 wide; 24 px above the bottom inset or keyboard.
Rectangle {
    id: root

    required property string message
    // "success" or "error".
    property string variant: "success"
    property int duration: 4000
    property string actionLabel
    property var actionCallback: null
    property string actionSuffix: ".action"
    property real bottomInset: 0

    signal dismissed()

    function dismiss() {
        if (!visible)
            return
        visible = false
        dismissed()
    }

    readonly property real hostWidth: parent ? parent.width : 0
    readonly property real hostHeight: parent ? parent.height : 0
    readonly property bool compact: AppLayout.isCompact(hostWidth)
    readonly property real keyboard: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0 // qmllint disable type

    objectName: variant === "error" ? "banner.error" : "banner.success"
    z: 1000
    width: compact ? hostWidth - 32 : Math.min(320, hostWidth - 48)
    x: compact ? 16 : hostWidth - width - 24
    y: hostHeight - height - 24 - Math.max(bottomInset, keyboard)
    height: row.implicitHeight + 24
    radius: AppTheme.radius
    color: AppTheme.chrome
    border.width: 1
    border.color: variant === "error" ? AppTheme.danger : AppTheme.success

    // Announced as it appears.
    Accessible.role: Accessible.AlertMessage
    Accessible.name: (variant === "error" ? qsTr("Error") : qsTr("Success")) + ". " + message

    Timer {
        interval: root.duration
        running: root.visible
        onTriggered: root.dismiss()
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        AppIcon {
            Layout.alignment: Qt.AlignTop
            source: root.variant === "error" ? AppIcons.error : AppIcons.success
            color: root.variant === "error" ? "#ff8a80" : "#81c784"
        }
        Text {
            Layout.fillWidth: true
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.chromeText
            font.pixelSize: AppTheme.fontBody
        }
        AppButton {
            objectName: root.objectName + root.actionSuffix
            visible: root.actionLabel.length > 0
            variant: "outline"
            text: root.actionLabel
            implicitHeight: 32
            tapAction: () => {
                const action = root.actionCallback
                root.dismiss()
                if (typeof action === "function")
                    action()
            }
        }
    }
}
