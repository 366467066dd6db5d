import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// Inline error banners of the public pages: one per line of `errorText`, each through
// translateBackendMessage. They fade out 4 s after the text last changed and come back when
// it changes again.
Item {
    id: root

    property string errorText
    property int duration: 4000

    readonly property var messages: errorText.split("\n").map(m => m.trim()).filter(m => m.length > 0)
    property bool _shown: false

    objectName: "login.error_banner"
    implicitWidth: column.implicitWidth
    implicitHeight: _shown && messages.length ? column.implicitHeight : 0
    opacity: _shown && messages.length ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 200 } }
    Behavior on implicitHeight { NumberAnimation { duration: 200 } }

    // Reads errorText itself: `messages` may not be re-evaluated yet when this handler runs.
    onErrorTextChanged: {
        _shown = errorText.split("\n").some(m => m.trim().length > 0)
        hideTimer.restart()
    }
    Component.onCompleted: if (messages.length) { _shown = true; hideTimer.restart() }

    Timer {
        id: hideTimer
        interval: root.duration
        onTriggered: root._shown = false
    }

    ColumnLayout {
        id: column
        width: root.width
        spacing: 8

        Repeater {
            model: root.messages
            // qmllint disable unqualified
            delegate: Rectangle {
                required property string modelData
                required property int index

                objectName: root.objectName + ".message." + index
                Layout.fillWidth: true
                implicitHeight: messageText.implicitHeight + 20
                radius: AppTheme.radius
                color: AppTheme.dangerSoft
                border.width: 1
                border.color: AppTheme.danger
                Accessible.role: Accessible.AlertMessage
                Accessible.name: messageText.text

                Text {
                    id: messageText
                    anchors.fill: parent
                    anchors.margins: 10
                    text: L10n.translateBackendMessage(modelData)
                    textFormat: Text.PlainText
                    color: AppTheme.danger
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.fontBody
                }
            }
            // qmllint enable unqualified
        }
    }
}
