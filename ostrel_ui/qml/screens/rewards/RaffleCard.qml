import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// One raffle: the prize image, its name, and its description; the won raffle is highlighted
// and reported as selected.
Rectangle {
    id: root

    required property bool compact
    // {id, name, description, imageUrl, won}
    required property var raffle

    objectName: "rewards.raffle_card." + raffle.id
    implicitHeight: column.implicitHeight + 32
    radius: AppTheme.radiusLarge
    color: raffle.won ? AppTheme.accentSoft : AppTheme.surface
    border.width: raffle.won ? 2 : 1
    border.color: raffle.won ? AppTheme.accent : AppTheme.border
    Accessible.role: Accessible.ListItem
    Accessible.name: raffle.name
    Accessible.selectable: true
    Accessible.selected: raffle.won

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 10

        PrizeImage {
            Layout.fillWidth: true
            Layout.preferredHeight: 160
            source: root.raffle.imageUrl
        }
        Text {
            Layout.fillWidth: true
            text: root.raffle.name
            font.pixelSize: AppTheme.fontLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Description:")
            font.pixelSize: AppTheme.fontSmall
            font.weight: Font.DemiBold
            color: AppTheme.textSecondary
        }
        Text {
            objectName: root.objectName + ".description"
            Layout.fillWidth: true
            text: root.raffle.description
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textPrimary
            wrapMode: Text.Wrap
            maximumLineCount: root.compact ? 4 : 8
            elide: Text.ElideRight
        }
    }
}
