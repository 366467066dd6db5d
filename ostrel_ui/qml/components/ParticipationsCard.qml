import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// "Your entries": the user's raffle entries and how more are earned. `wide` is the side-column
// form (the count large under the heading); otherwise the count closes the heading row.
SurfaceCard {
    id: root

    required property int count
    required property bool wide
    property string tourKey

    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Your entries") + ": " + count

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        AppIcon {
            source: AppIcons.ticket
            size: 22
            color: AppTheme.accent
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Your entries")
            font.pixelSize: AppTheme.fontLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
            wrapMode: Text.Wrap
        }
        Text {
            objectName: root.objectName + ".count"
            visible: !root.wide
            text: root.count
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.accent
        }
    }
    Text {
        objectName: root.objectName + ".count_wide"
        visible: root.wide
        text: root.count
        font.pixelSize: AppTheme.fontDisplay
        font.weight: Font.Bold
        color: AppTheme.accent
    }
    Text {
        Layout.fillWidth: true
        text: qsTr("To earn an entry you must fill in every questionnaire and run at least one analysis during the current wave.")
        font.pixelSize: AppTheme.fontBody
        color: AppTheme.textPrimary
        wrapMode: Text.Wrap
    }
    Text {
        Layout.fillWidth: true
        text: qsTr("Keep completing waves to increase your odds!")
        font.pixelSize: AppTheme.fontBody
        color: AppTheme.textSecondary
        wrapMode: Text.Wrap
    }
}
