import QtQuick
import Ostrel.Ui
import Ostrel.App

// Route "/questionnaires": the questionnaire list over its view model.
Item {
    id: root

    // The tour's hook: the runner connects to tourRequested (the header's "Guide" and the first
    // visit ask for the tour there).
    readonly property alias screen: screen
    signal tourRequested()

    objectName: "questionnaires.page"
    onVisibleChanged: vm.setShown(visible)
    Component.onCompleted: vm.setShown(visible)

    QuestionnairesViewModel {
        id: vm
        onTourRequested: root.tourRequested()
    }

    QuestionnairesScreen {
        id: screen
        anchors.fill: parent
        waves: vm.waves
        cardTourKeys: vm.cardTourKeys
        toggleTourKey: vm.toggleTourKey
        participationsTourKey: vm.participationsTourKey
        hideExpired: vm.hideExpired
        loading: vm.loading
        errorText: vm.loadFailed ? qsTr("Couldn't load the questionnaires") : ""
        participations: vm.participations
        onOpenRequested: waveId => Navigation.push(vm.waveLocation(waveId))
        onTourRequested: vm.requestTour()
        onHideExpiredToggled: hide => vm.setHideExpired(hide)
        onRetryRequested: vm.retry()
    }
}
