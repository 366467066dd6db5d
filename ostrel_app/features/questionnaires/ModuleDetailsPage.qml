import QtQuick
import Ostrel.Ui
import Ostrel.App

// /questionnaires/:questionnaireId/modules/:moduleId: one module answered question by question.
Item {
    id: root

    property string questionnaireId
    property string moduleId

    objectName: "module_details.page"

    ModuleDetailsViewModel {
        id: vm
        questionnaireId: root.questionnaireId
        moduleId: root.moduleId
        onCloseRequested: Navigation.pop()
    }

    ModuleDialogLayer {
        anchors.fill: parent
        host: vm.dialogs
    }

    AppSpinner {
        objectName: "module_details.loading"
        anchors.centerIn: parent
        size: 32
        color: AppTheme.accent
        visible: vm.status === "loading"
        Accessible.role: Accessible.Indicator
        Accessible.name: qsTr("Loading")
    }

    AppNotice {
        objectName: "questionnaires.notice"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        visible: vm.status === "error"
        text: qsTr("Couldn't load the questionnaires")
        retryObjectName: "module_details.retry_button"
        retryAction: () => vm.retry()
    }

    ModuleDetailsScreen {
        anchors.fill: parent
        visible: vm.status === "data" || vm.status === "empty"
        title: vm.title
        question: vm.question
        navigator: vm.navigator
        noticeText: vm.noticeText
        canGoPrevious: vm.canGoPrevious
        canGoNext: vm.canGoNext
        canFinish: vm.canFinish
        navigatorTourKey: vm.touring ? "tour.questionnaires.navigator" : ""
        questionTourKey: vm.touring ? "tour.questionnaires.question" : ""
        onBackRequested: vm.back()
        onPreviousRequested: vm.previous()
        onNextRequested: vm.next()
        onFinishRequested: vm.finish()
        onSingleChosen: option => vm.chooseSingle(option)
        onMultipleChanged: options => vm.setMultiple(options)
        onDropdownChosen: option => vm.chooseSingle(option)
        onMatrixChanged: (row, column) => vm.setMatrixCell(row, column)
        onFieldEdited: (fieldNumber, text) => vm.setField(fieldNumber, text)
        onOptionTextEdited: (option, text) => vm.setOptionText(option, text)
    }
}
