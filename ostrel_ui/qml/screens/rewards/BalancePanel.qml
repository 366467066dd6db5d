import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The balance: on wide windows a column of boxes (the total, then each wave's contribution
// joined by connector lines); on compact windows one line with the total and a chip per wave.
ColumnLayout {
    id: root

    required property bool compact
    required property bool touring
    required property string totalBalance
    // {id, name, amount, completed} per wave.
    required property var waveBalances

    readonly property string tourKey: touring ? "tour.rewards.balance_sidebar" : ""

    objectName: "rewards.balance_sidebar"
    spacing: 0
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Total balance") + ": " + totalBalance

    // Wide: the total in a box.
    Rectangle {
        objectName: "rewards.total_balance"
        visible: !root.compact
        Layout.fillWidth: true
        implicitHeight: totalColumn.implicitHeight + 24
        radius: AppTheme.radiusLarge
        color: AppTheme.accent

        ColumnLayout {
            id: totalColumn
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 4
            Text {
                text: qsTr("Total balance")
                font.pixelSize: AppTheme.fontSmall
                font.weight: Font.DemiBold
                color: AppTheme.textOnAccent
            }
            Text {
                objectName: "rewards.total_balance.amount"
                text: root.totalBalance
                font.pixelSize: AppTheme.fontDisplay
                font.weight: Font.Bold
                color: AppTheme.textOnAccent
            }
        }
    }

    Repeater {
        model: root.compact ? [] : root.waveBalances
        // qmllint disable unqualified
        delegate: ColumnLayout {
            id: wave
            required property var modelData
            required property int index

            Layout.fillWidth: true
            spacing: 0

            Rectangle {
                // Connector line, thicker before the first wave.
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: wave.index === 0 ? 4 : 2
                implicitHeight: 16
                color: AppTheme.border
            }
            Rectangle {
                readonly property string tourKey: root.touring && wave.index === 0 ? "tour.rewards.balance_first_wave" : ""
                objectName: "rewards.wave_balance_row." + wave.modelData.id
                Layout.fillWidth: true
                implicitHeight: waveRow.implicitHeight + 20
                radius: AppTheme.radius
                color: wave.modelData.completed ? AppTheme.successSoft : AppTheme.surface
                border.width: 1
                border.color: wave.modelData.completed ? AppTheme.success : AppTheme.border
                Accessible.role: Accessible.ListItem
                Accessible.name: wave.modelData.name + ": " + wave.modelData.amount
                Accessible.checkable: true
                Accessible.checked: wave.modelData.completed

                RowLayout {
                    id: waveRow
                    x: 12
                    y: 10
                    width: parent.width - 24
                    spacing: 8
                    Text {
                        Layout.fillWidth: true
                        text: wave.modelData.name
                        font.pixelSize: AppTheme.fontSmall + 1
                        color: AppTheme.textPrimary
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "rewards.wave_balance_row." + wave.modelData.id + ".amount"
                        text: wave.modelData.amount
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        color: wave.modelData.completed ? AppTheme.success : AppTheme.textSecondary
                    }
                }
            }
        }
        // qmllint enable unqualified
    }

    // Compact: the total on one line, then a chip per wave.
    RowLayout {
        visible: root.compact
        Layout.fillWidth: true
        spacing: 8
        Text {
            text: qsTr("Total balance")
            font.pixelSize: AppTheme.fontLarge
            font.weight: Font.DemiBold
            color: AppTheme.textPrimary
        }
        Text {
            objectName: "rewards.total_balance.amount_compact"
            text: root.totalBalance
            font.pixelSize: AppTheme.fontLarge + 4
            font.weight: Font.Bold
            color: AppTheme.accent
        }
        Item { Layout.fillWidth: true }
    }
    Flow {
        visible: root.compact && root.waveBalances.length > 0
        Layout.fillWidth: true
        Layout.topMargin: 10
        spacing: 8

        Repeater {
            model: root.compact ? root.waveBalances : []
            // qmllint disable unqualified
            delegate: Rectangle {
                id: chip
                required property var modelData
                required property int index
                readonly property string tourKey: root.touring && chip.index === 0 ? "tour.rewards.balance_first_wave" : ""

                objectName: "rewards.wave_balance_row." + chip.modelData.id
                width: chipRow.implicitWidth + 24
                height: 32
                radius: height / 2
                color: chip.modelData.completed ? AppTheme.successSoft : AppTheme.surfaceMuted
                border.width: 1
                border.color: chip.modelData.completed ? AppTheme.success : AppTheme.border
                Accessible.role: Accessible.ListItem
                Accessible.name: chip.modelData.name + ": " + chip.modelData.amount
                Accessible.checkable: true
                Accessible.checked: chip.modelData.completed

                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    Text {
                        width: Math.min(implicitWidth, 160)
                        text: chip.modelData.name
                        font.pixelSize: AppTheme.fontSmall
                        color: AppTheme.textPrimary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        objectName: "rewards.wave_balance_row." + chip.modelData.id + ".amount"
                        text: chip.modelData.amount
                        font.pixelSize: AppTheme.fontSmall
                        font.weight: Font.Bold
                        color: chip.modelData.completed ? AppTheme.success : AppTheme.textSecondary
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
