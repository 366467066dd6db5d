import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// Raffle cards: one column on compact windows, otherwise two per row; 20 apart.
GridLayout {
    id: root

    required property bool compact
    required property var raffles

    columns: compact ? 1 : 2
    columnSpacing: 20
    rowSpacing: 20

    Repeater {
        model: root.raffles
        // qmllint disable unqualified
        delegate: RaffleCard {
            id: card
            required property var modelData
            Layout.fillWidth: true
            // Equal columns whatever the cards' own widths.
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            compact: root.compact
            raffle: card.modelData
        }
        // qmllint enable unqualified
    }
}
