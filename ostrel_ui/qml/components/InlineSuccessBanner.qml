import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// A success message in the page's flow (not the transient banner of the window).
Rectangle {
    id: root

    property string message

    implicitHeight: row.implicitHeight + 20
    radius: AppTheme.radius
    color: AppTheme.successSoft
    border.width: 1
    border.color: AppTheme.success
    Accessible.role: Accessible.AlertMessage
    Accessible.name: qsTr("Success") + ". " + message

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        AppIcon {
            Layout.alignment: Qt.AlignTop
            source: AppIcons.success
            size: 18
            color: AppTheme.success
        }
        Text {
            Layout.fillWidth: true
            text: root.message
            textFormat: Text.PlainText
            color: AppTheme.success
            font.pixelSize: AppTheme.fontBody
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }
}
