import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// A card with a title and any content, used for grouped information.
Rectangle {
    id: root

    property string title
    default property alias content: body.data

    implicitHeight: layout.implicitHeight + 40
    implicitWidth: 320
    radius: AppTheme.radiusLarge
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.border
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        RowLayout {
            spacing: 10
            Rectangle {
                width: 4
                height: 20
                radius: 2
                color: AppTheme.accent
            }
            Text {
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.fontLarge
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 8
        }
    }
}
