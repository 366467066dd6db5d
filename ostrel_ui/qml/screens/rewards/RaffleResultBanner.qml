import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The draw's result for the user, announced when it changes: congratulations with the won
// prize, or the thanks for taking part. Hidden while the draw is pending.
Rectangle {
    id: root

    // "won", "lost" or "pending".
    required property string outcome
    required property string prizeName

    readonly property bool won: outcome === "won"
    readonly property string title: won ? qsTr("Congratulations!") : qsTr("Oh no!")
    readonly property string message: won
        ? qsTr("You won %1! Check your email to redeem it.").arg(prizeName)
        : qsTr("You did not win the draw this time. Thanks for taking part!")

    objectName: "rewards.raffle_result_banner"
    visible: outcome !== "pending"
    implicitHeight: column.implicitHeight + 32
    radius: AppTheme.radiusLarge
    color: won ? AppTheme.successSoft : AppTheme.surfaceMuted
    border.width: 1
    border.color: won ? AppTheme.success : AppTheme.border
    Accessible.role: Accessible.AlertMessage
    Accessible.name: title + " " + message

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 6

        Text {
            objectName: "rewards.raffle_result_banner.title"
            Layout.fillWidth: true
            text: root.title
            font.pixelSize: AppTheme.fontLarge + 2
            font.weight: Font.Bold
            color: root.won ? AppTheme.success : AppTheme.textPrimary
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "rewards.raffle_result_banner.message"
            Layout.fillWidth: true
            text: root.message
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textPrimary
            wrapMode: Text.Wrap
        }
    }
}
