import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// A titled card of the analysis details with an accent stripe (teal, or red when something
// needs attention).
Rectangle {
    id: root

    property string title
    property bool alert: false
    default property alias content: body.data

    readonly property color accentColour: alert ? "#B81E1E" : "#14AD9E"

    implicitHeight: body.implicitHeight + 32
    radius: AppTheme.radiusLarge
    color: AppTheme.surface
    border.color: AppTheme.border
    border.width: 1
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Rectangle {
        width: 4
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.topMargin: root.radius
        anchors.bottomMargin: root.radius
        color: root.accentColour
    }

    ColumnLayout {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        anchors.leftMargin: 20
        spacing: 10

        Text {
            Layout.fillWidth: true
            text: root.title
            color: root.accentColour
            font.pixelSize: AppTheme.fontLarge
            font.weight: Font.Bold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
}
