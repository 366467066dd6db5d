import QtQuick
import Ostrel.Ui
import Ostrel.App

// Route "/questionnaires/:questionnaireId": the modules of one wave over its view model.
Item {
    id: root

    // The route's wave id ("" when missing).
    property string questionnaireId

    objectName: "questionnaire_modules.page"
    onVisibleChanged: vm.setShown(visible)
    Component.onCompleted: vm.setShown(visible)

    QuestionnaireModulesViewModel {
        id: vm
        questionnaireId: root.questionnaireId
    }

    QuestionnaireModulesScreen {
        anchors.fill: parent
        modules: vm.modules
        cardTourKeys: vm.cardTourKeys
        waveTitle: vm.waveTitleKnown ? vm.waveTitle : qsTr("Questionnaires")
        loading: vm.loading
        errorText: vm.loadFailed ? qsTr("Couldn't load the questionnaires") : ""
        participations: vm.participations
        waveDone: vm.waveDone
        waveTotal: vm.waveTotal
        waveComplete: vm.waveComplete
        onOpenRequested: moduleId => Navigation.push(vm.moduleLocation(moduleId))
        onBackRequested: Navigation.pop()
        onRetryRequested: vm.retry()
    }
}
