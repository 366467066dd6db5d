import QtQuick
import QtQuick.Layouts

// The start screen while the session is restored. It has no controls: the router leaves it.
Rectangle {
    id: root

    objectName: "splash.root"
    color: "#0a0a0f"
    Accessible.role: Accessible.Pane
    Accessible.name: "Solvane"

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, content.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: content

            anchors.centerIn: parent
            spacing: 0
            opacity: 0
            scale: 0.72

            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 120
                Layout.preferredHeight: 120
                source: "qrc:/Ostrel/Ui/assets/symbol.png"
                sourceSize.width: 240
                sourceSize.height: 240
                Accessible.ignored: true
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 28
                text: "Solvane"
                color: "#2949a0"
                font.pixelSize: 32
                font.bold: true
                font.letterSpacing: 2
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 6
                text: qsTr("Security and device auditing")
                color: "#9e9e9e"
                font.pixelSize: 12
                font.letterSpacing: 1.2
            }

            // One 1.6 s animation: fade in over its first 55 %, grow over its first 65 %.
            ParallelAnimation {
                running: true
                SequentialAnimation {
                    NumberAnimation { target: content; property: "opacity"; from: 0; to: 1; duration: 880; easing.type: Easing.InQuad }
                    PauseAnimation { duration: 720 }
                }
                SequentialAnimation {
                    NumberAnimation { target: content; property: "scale"; from: 0.72; to: 1; duration: 1040; easing.type: Easing.OutCubic }
                    PauseAnimation { duration: 560 }
                }
            }
        }
    }
}
