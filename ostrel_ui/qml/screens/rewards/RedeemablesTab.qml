import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The redeemable tab: progress, the error notice with retry, the empty notice, or the balance
// panel with the item grid (the panel above the grid on compact windows, beside it otherwise).
Item {
    id: root

    required property bool compact
    required property bool touring
    // "loading", "error", "empty" or "data".
    required property string status
    required property var redeemables
    required property string totalBalance
    required property var waveBalances
    required property var redeemingIds

    signal retryRequested()
    signal redeemRequested(string id)

    AppSpinner {
        objectName: "rewards.loading"
        anchors.centerIn: parent
        visible: root.status === "loading"
        size: 32
        color: AppTheme.accent
    }

    AppNotice {
        objectName: "rewards.empty_state"
        anchors.centerIn: parent
        width: Math.min(parent.width, 420)
        visible: root.status === "error" || root.status === "empty"
        text: root.status === "error" ? qsTr("Couldn't load the redeemable rewards")
                                      : qsTr("No redeemables available")
        retryAction: root.status === "error" ? () => root.retryRequested() : null
        retryObjectName: "rewards.redeemables_retry_button"
    }

    Flickable {
        objectName: "rewards.redeemables_scroll_view"
        anchors.fill: parent
        visible: root.status === "data"
        contentWidth: width
        contentHeight: layout.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        GridLayout {
            id: layout
            width: parent.width
            columns: root.compact ? 1 : 2
            columnSpacing: 24
            rowSpacing: 20

            BalancePanel {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: root.compact
                Layout.minimumWidth: root.compact ? 0 : 240
                Layout.preferredWidth: root.compact ? -1 : 240
                compact: root.compact
                touring: root.touring
                totalBalance: root.totalBalance
                waveBalances: root.waveBalances
            }

            Flow {
                id: grid
                // One column on compact windows; otherwise cards flow in rows 24 apart.
                // From the tab's width: a width from the flow would feed back into its layout.
                readonly property real cardWidth: root.compact ? root.width : 240
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                // Takes what the panel leaves, whatever the cards would want in one row.
                Layout.preferredWidth: 1
                spacing: root.compact ? 20 : 24

                Repeater {
                    model: root.redeemables
                    // qmllint disable unqualified
                    delegate: RedeemableCard {
                        id: redeemable
                        required property var modelData
                        required property int index
                        width: grid.cardWidth
                        compact: root.compact
                        item: redeemable.modelData
                        redeeming: root.redeemingIds.indexOf(redeemable.modelData.id) >= 0
                        tourKey: root.touring && redeemable.index === 0 ? "tour.rewards.redeemable_card" : ""
                        onRedeemRequested: root.redeemRequested(redeemable.modelData.id)
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
}
