import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// One redeemable item: name, picture, description, the price ribbon and "Redeem", which shows a
// busy state and has no action while the item's redemption runs.
Rectangle {
    id: root

    required property bool compact
    // {id, name, description, price, imageUrl}
    required property var item
    required property bool redeeming
    property string tourKey

    signal redeemRequested()

    // Compact: the amount's width in bold 18 px plus 12, rounded up, at least 52.
    readonly property real ribbonWidth: compact ? Math.max(52, Math.ceil(priceMetrics.advanceWidth + 12)) : 52

    objectName: "rewards.redeemable_card." + item.id
    implicitHeight: column.implicitHeight + 32
    radius: AppTheme.radiusLarge
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.border
    Accessible.role: Accessible.ListItem
    Accessible.name: item.name + ", " + item.price

    TextMetrics {
        id: priceMetrics
        text: root.item.price
        font.pixelSize: 18
        font.weight: Font.Bold
    }

    Rectangle {
        // The price ribbon in the corner.
        objectName: root.objectName + ".price"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        width: root.ribbonWidth
        height: 32
        color: AppTheme.accent
        radius: 4
        Text {
            anchors.centerIn: parent
            text: root.item.price
            font.pixelSize: root.compact ? 18 : AppTheme.fontBody
            font.weight: Font.Bold
            color: AppTheme.textOnAccent
        }
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 10

        Text {
            Layout.fillWidth: true
            Layout.rightMargin: root.ribbonWidth
            text: root.item.name
            font.pixelSize: AppTheme.fontLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        PrizeImage {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 96
            Layout.preferredHeight: 96
            source: root.item.imageUrl
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Description:")
            font.pixelSize: AppTheme.fontSmall
            font.weight: Font.DemiBold
            color: AppTheme.textSecondary
        }
        Text {
            Layout.fillWidth: true
            text: root.item.description
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textPrimary
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        AppButton {
            objectName: root.objectName + ".redeem_button"
            Layout.fillWidth: true
            text: qsTr("Redeem")
            loading: root.redeeming
            tapAction: root.redeeming ? null : () => root.redeemRequested()
        }
    }
}
