import QtQuick
import Ostrel.Ui
import Ostrel.App

// /rewards: the rewards screen over its view model, with the redeem dialogs.
Item {
    id: root

    // The tour's hooks: the runner switches stages through setTourStage and connects to
    // tourRequested (the header's "Guide" and the first visit ask for the tour there).
    readonly property alias screen: screen
    signal tourRequested()

    function setTourStage(stage: string) {
        vm.setTourStage(stage)
    }

    objectName: "rewards.page"
    onVisibleChanged: vm.setShown(visible)
    Component.onCompleted: vm.setShown(visible)

    RewardsViewModel {
        id: vm
        onTourRequested: root.tourRequested()
    }

    RewardsDialogLayer {
        anchors.fill: parent
        host: vm.dialogs
    }

    RewardsScreen {
        id: screen
        anchors.fill: parent
        tab: vm.tab
        tabSwitches: vm.tabSwitches
        touring: vm.touring
        rafflesStatus: vm.rafflesStatus
        groupedRaffles: vm.groupedRaffles
        otherRaffles: vm.otherRaffles
        outcome: vm.outcome
        wonPrizeName: vm.wonPrizeName
        participationWaves: vm.participationWaves
        redeemablesStatus: vm.redeemablesStatus
        redeemables: vm.redeemables
        totalBalance: vm.totalBalance
        waveBalances: vm.waveBalances
        redeemingIds: vm.redeemingIds
        onTabSelected: name => vm.selectTab(name)
        onTourRequested: vm.requestTour()
        onRafflesRetryRequested: vm.retryRaffles()
        onRedeemablesRetryRequested: vm.retryRedeemables()
        onRedeemRequested: id => vm.redeem(id)
    }
}
