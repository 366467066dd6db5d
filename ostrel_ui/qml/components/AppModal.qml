import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Ostrel.Ui

// A dialog card over a dimmed barrier. Taps on the barrier call `closeAction` only when
// `closeOnOutside` is set; taps inside the card never close it. `finish(result)` closes the
// dialog and hands `result` to whoever opened it through Dialogs.showAppDialog.
T.Popup {
    id: root

    property string title
    property string description
    // Label of the close button in the corner; none without it.
    property string closeButtonLabel
    property bool closeOnOutside: false
    // Called by the close button, the barrier (with closeOnOutside) and Escape; default: finish().
    property var closeAction: null
    property real cardMaxWidth: 480
    property real slideOffset: 0
    // Set for dialogs created on the fly (Dialogs.showAppDialog).
    property bool destroyOnClose: false
    default property alias content: body.data

    signal finished(var result)

    property bool _done: false

    function finish(result) {
        if (_done)
            return
        _done = true
        finished(result)
        close()
    }

    function requestClose() {
        if (typeof closeAction === "function")
            closeAction() // qmllint disable type
        else
            finish(undefined)
    }

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: T.Popup.NoAutoClose
    onClosed: {
        if (!_done) {
            _done = true
            finished(undefined)
        }
        if (destroyOnClose)
            destroy()
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
        NumberAnimation { property: "slideOffset"; from: 0.06; to: 0; duration: 220; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 160; easing.type: Easing.InCubic }
        NumberAnimation { property: "slideOffset"; from: 0; to: 0.06; duration: 160; easing.type: Easing.InCubic }
    }

    background: Rectangle {
        color: AppTheme.barrier
    }

    contentItem: FocusScope {
        focus: true
        Keys.onEscapePressed: if (root.closeOnOutside || root.closeButtonLabel.length) root.requestClose()

        MouseArea {
            objectName: root.objectName + ".barrier"
            anchors.fill: parent
            onClicked: if (root.closeOnOutside) root.requestClose()
        }

        Rectangle {
            id: card

            width: Math.min(root.cardMaxWidth, root.width - 32)
            height: Math.min(column.implicitHeight + 48, root.height - 32)
            anchors.horizontalCenter: parent.horizontalCenter
            y: (root.height - height) / 2 + root.slideOffset * root.height
            radius: AppTheme.radiusLarge
            color: AppTheme.surface
            Accessible.role: Accessible.Dialog
            Accessible.name: root.title

            MouseArea {
                // Taps inside the card stay inside.
                anchors.fill: parent
            }

            Flickable {
                anchors.fill: parent
                anchors.margins: 24
                contentHeight: column.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                ColumnLayout {
                    id: column
                    width: parent.width
                    spacing: 12

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        Text {
                            objectName: root.objectName + ".title"
                            Layout.fillWidth: true
                            text: root.title
                            textFormat: Text.PlainText
                            font.pixelSize: AppTheme.fontLarge + 2
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                            wrapMode: Text.Wrap
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        AppIconButton {
                            objectName: root.objectName + ".close_button"
                            visible: root.closeButtonLabel.length > 0
                            iconSource: AppIcons.close
                            label: root.closeButtonLabel
                            tapAction: () => root.requestClose()
                        }
                    }
                    Text {
                        objectName: root.objectName + ".description"
                        Layout.fillWidth: true
                        visible: root.description.length > 0
                        text: root.description
                        textFormat: Text.PlainText
                        font.pixelSize: AppTheme.fontBody
                        color: AppTheme.textSecondary
                        wrapMode: Text.Wrap
                    }
                    ColumnLayout {
                        id: body
                        Layout.fillWidth: true
                        spacing: 12
                    }
                }
            }
        }
    }
}
