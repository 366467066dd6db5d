import QtQuick
import Ostrel.Ui

// The app-wide busy layer over `content`. While shown it takes all pointer and keyboard input,
// announces "Loading" (and `message`, when set) and fades over 220 ms. The page under it is
// then out of reach of assistive technology too: it is hidden and a picture of it stays in its
// place, dimmed, so nothing moves on screen.
Item {
    id: root

    property bool shown: false
    // Said under the spinner while set (what the app waits for, when the user can act on it).
    property string message
    default property alias content: page.data

    readonly property string sizeClass: AppLayout.sizeClass(width)
    readonly property real circleSize: sizeClass === "expanded" ? 264 : sizeClass === "tablet" ? 200 : 168
    readonly property real imageSize: sizeClass === "expanded" ? 216 : sizeClass === "tablet" ? 160 : 136

    // The page is replaced by its picture (or, when no picture could be taken, just hidden).
    property bool _covered: false
    property Item _focusBefore: null

    function _cover() {
        root._focusBefore = root.Window.activeFocusItem
        // The keyboard stops here at once; the picture follows on the next frame.
        layer.forceActiveFocus()
        const grabbing = page.grabToImage(result => {
            if (!root.shown)
                return
            picture.source = result.url
            root._covered = true
        })
        if (!grabbing)
            root._covered = true
    }

    function _uncover() {
        root._covered = false
        picture.source = ""
        // The layer lets the keyboard go even when nothing had it before (forcing the focus
        // onto the window's root would hand it straight back to the layer).
        layer.focus = false
        const before = root._focusBefore
        root._focusBefore = null
        if (before && before.visible)
            before.forceActiveFocus()
    }

    onShownChanged: shown ? _cover() : _uncover()

    Item {
        id: page
        anchors.fill: parent
        visible: !root._covered
    }

    Image {
        id: picture
        anchors.fill: parent
        visible: root._covered
        cache: false
        Accessible.ignored: true
    }

    Rectangle {
        id: layer

        objectName: "app.loading_overlay"
        anchors.fill: parent
        color: Qt.rgba(1, 1, 1, 0.5)
        opacity: root.shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }
        Accessible.role: Accessible.AlertMessage
        Accessible.name: qsTr("Loading")
        Accessible.description: root.message
        Accessible.ignored: !root.shown

        // Every key while the overlay is up, Tab included: nothing under it may be reached.
        Keys.onPressed: event => event.accepted = true
        Keys.onReleased: event => event.accepted = true

        MouseArea {
            // Swallows every pointer event while the overlay is up.
            anchors.fill: parent
            enabled: root.shown
            hoverEnabled: true
            preventStealing: true
            onWheel: wheel => wheel.accepted = true
        }

        Column {
            anchors.centerIn: parent
            spacing: 16

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: root.circleSize
                height: width
                radius: width / 2
                color: "#ffffff"

                AppSpinner {
                    objectName: "app.loading_overlay.spinner"
                    anchors.centerIn: parent
                    size: root.imageSize * 0.6
                    color: AppTheme.accent
                    running: layer.visible
                }
            }

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(root.width - 48, 420)
                height: messageText.implicitHeight + 24
                visible: root.message.length > 0
                radius: AppTheme.radius
                color: AppTheme.surface
                border.color: AppTheme.border

                Text {
                    id: messageText
                    objectName: "app.loading_overlay.message"
                    anchors.fill: parent
                    anchors.margins: 12
                    text: root.message
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.fontBody
                    Accessible.ignored: true
                }
            }
        }
    }
}
