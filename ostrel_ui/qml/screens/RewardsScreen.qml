import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The rewards page's view: header with the guide button, the tab bar and the open tab's
// content, which is created anew on every tab switch so its entrance plays again. A pure view:
// the page passes the state in and turns the signals into intents. While `touring`, the tour's
// targets carry their keys in `tourKey`.
Item {
    id: root

    required property string tab
    required property int tabSwitches
    required property bool touring
    required property string rafflesStatus
    required property var groupedRaffles
    required property var otherRaffles
    required property string outcome
    required property string wonPrizeName
    required property var participationWaves
    required property string redeemablesStatus
    required property var redeemables
    required property string totalBalance
    required property var waveBalances
    required property var redeemingIds

    readonly property bool compact: AppLayout.isCompact(Window.width)
    // The keys the guided tour points at (set on their elements only while it runs).
    readonly property var tourTargetKeys: [
        "tour.rewards.participations_card", "tour.rewards.prize_grid",
        "tour.rewards.raffle_result", "tour.rewards.balance_sidebar",
        "tour.rewards.balance_first_wave", "tour.rewards.redeemable_card"
    ]
    readonly property Item content: contentLoader.item as Item

    signal tabSelected(string name)
    signal tourRequested()
    signal rafflesRetryRequested()
    signal redeemablesRetryRequested()
    signal redeemRequested(string id)

    objectName: "rewards.screen"
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Rewards")

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: root.compact ? 16 : 24
        spacing: 16

        PageHeader {
            objectName: "rewards.header"
            Layout.fillWidth: true
            title: qsTr("Rewards")
            tourAction: () => root.tourRequested()
        }

        RewardsTabBar {
            Layout.fillWidth: true
            tab: root.tab
            onSelected: name => root.tabSelected(name)
        }

        Loader {
            id: contentLoader
            Layout.fillWidth: true
            Layout.fillHeight: true
            // A new item on every switch: the entrance of the content plays again.
            sourceComponent: root.tab === "redeemable" ? redeemableTab : rafflesTab
        }
    }

    // qmllint disable unqualified
    Component {
        id: rafflesTab
        AppEntrance {
            readonly property string tabName: "raffles"
            readonly property int switchKey: root.tabSwitches
            RafflesTab {
                anchors.fill: parent
                compact: root.compact
                touring: root.touring
                status: root.rafflesStatus
                groupedRaffles: root.groupedRaffles
                otherRaffles: root.otherRaffles
                outcome: root.outcome
                wonPrizeName: root.wonPrizeName
                participationWaves: root.participationWaves
                onRetryRequested: root.rafflesRetryRequested()
            }
        }
    }
    // qmllint enable unqualified

    // qmllint disable unqualified
    Component {
        id: redeemableTab
        AppEntrance {
            readonly property string tabName: "redeemable"
            readonly property int switchKey: root.tabSwitches
            RedeemablesTab {
                anchors.fill: parent
                compact: root.compact
                touring: root.touring
                status: root.redeemablesStatus
                redeemables: root.redeemables
                totalBalance: root.totalBalance
                waveBalances: root.waveBalances
                redeemingIds: root.redeemingIds
                onRetryRequested: root.redeemablesRetryRequested()
                onRedeemRequested: id => root.redeemRequested(id)
            }
        }
    }
    // qmllint enable unqualified
}
