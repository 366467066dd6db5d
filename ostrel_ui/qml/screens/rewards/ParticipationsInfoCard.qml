import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// "Your entries": how entries are earned, then one chip per wave (earned or not). Chips are
// sized so that 2 fit in a row on compact windows and 4 otherwise.
SurfaceCard {
    id: root

    required property bool compact
    // {name, completed} per wave.
    required property var waves
    property string tourKey

    readonly property int perRow: compact ? 2 : 4
    readonly property real gap: compact ? 8 : 12
    // From the card's own width: a width from the flow would feed back into its layout.
    readonly property real chipWidth: Math.floor((width - 2 * padding - gap * (perRow - 1)) / perRow)

    objectName: "rewards.participations_card"
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Your entries")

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
    }
    Text {
        Layout.fillWidth: true
        text: qsTr("To earn an entry you must fill in every questionnaire and run at least two analyses during the current wave.")
        font.pixelSize: AppTheme.fontBody
        color: AppTheme.textPrimary
        wrapMode: Text.Wrap
    }
    Text {
        Layout.fillWidth: true
        text: qsTr("Keep completing questionnaires to increase your odds of winning prizes and to qualify for direct rewards.")
        font.pixelSize: AppTheme.fontBody
        color: AppTheme.textSecondary
        wrapMode: Text.Wrap
    }
    Flow {
        id: chips
        Layout.fillWidth: true
        visible: root.waves.length > 0
        spacing: root.gap

        Repeater {
            model: root.waves
            // qmllint disable unqualified
            delegate: Rectangle {
                id: waveChip
                required property var modelData
                required property int index

                objectName: "rewards.participations_questionnaire_chip." + waveChip.index
                width: root.chipWidth
                height: 40
                radius: height / 2
                color: waveChip.modelData.completed ? AppTheme.accentSoft : AppTheme.surfaceMuted
                border.width: 1
                border.color: waveChip.modelData.completed ? AppTheme.accent : AppTheme.border
                Accessible.role: Accessible.ListItem
                Accessible.name: waveChip.modelData.name
                Accessible.selectable: true
                Accessible.selected: waveChip.modelData.completed

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 6
                    AppIcon {
                        source: waveChip.modelData.completed ? AppIcons.ticketEarned : AppIcons.ticketOpen
                        size: 16
                        color: waveChip.modelData.completed ? AppTheme.accent : AppTheme.textMuted
                    }
                    Text {
                        Layout.fillWidth: true
                        text: waveChip.modelData.name
                        font.pixelSize: AppTheme.fontSmall
                        font.weight: Font.DemiBold
                        color: AppTheme.textPrimary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
