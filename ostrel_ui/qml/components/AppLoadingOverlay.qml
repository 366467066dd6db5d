import QtQuick
import Ostrel.Ui

// The app-wide busy layer over `content`. While shown it takes all pointer input, hides the
// page from assistive technology and announces "Loading"; it fades over 220 ms.
Item {
    id: root

    property bool shown: false
    default property alias content: page.data

    readonly property string sizeClass: AppLayout.sizeClass(width)
    readonly property real circleSize: sizeClass === "expanded" ? 264 : sizeClass === "tablet" ? 200 : 168
    readonly property real imageSize: sizeClass === "expanded" ? 216 : sizeClass === "tablet" ? 160 : 136

    Item {
        id: page
        anchors.fill: parent
        Accessible.ignored: root.shown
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
        Accessible.ignored: !root.shown

        MouseArea {
            // Swallows every pointer event while the overlay is up.
            anchors.fill: parent
            enabled: root.shown
            hoverEnabled: true
            preventStealing: true
            onWheel: wheel => wheel.accepted = true
        }

        Rectangle {
            anchors.centerIn: parent
            width: root.circleSize
            height: width
            radius: width / 2
            color: "#ffffff"

            AnimatedImage {
                anchors.centerIn: parent
                width: root.imageSize
                height: root.imageSize
                source: "qrc:/Ostrel/Ui/assets/loader.gif"
                playing: layer.visible
                fillMode: Image.PreserveAspectFit
            }
        }
    }
}
