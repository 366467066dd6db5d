import QtQuick
import Ostrel.Ui
import Ostrel.App

// Route "/": the analyses dashboard over its view model, with the dialogs it asks for.
Item {
    id: root

    function openScheduleDialog() {
        Dialogs.showAppDialog(root, scheduleDialog, { currentSchedules: vm.currentSchedules })
            .then(result => {
                if (result !== undefined && result !== null)
                    vm.applySchedules(result)
            })
    }

    objectName: "dashboard.page"

    DashboardViewModel {
        id: vm
        visible: root.visible
    }

    DashboardScreen {
        anchors.fill: parent
        rows: vm.rows
        schedulingAvailable: vm.schedulingAvailable
        page: vm.page
        totalPages: vm.totalPages
        pageSize: vm.pageSize
        total: vm.total
        loading: vm.loading
        refreshing: vm.refreshing
        loadErrorText: vm.loadError ? qsTr("Couldn't load the analysis history") : ""
        retryAction: vm.tourMode ? null : () => vm.retryLoad()
        pageAction: page => vm.setPage(page)
        pageSizeAction: size => vm.setPageSize(size)
        sort: vm.sort
        sortAction: vm.tourMode ? null : sort => vm.setSort(sort)
        filters: vm.filters
        filtersAction: vm.tourMode ? null : filters => vm.setFilters(filters)
        canStartAnalysis: vm.canStartAnalysis
        startAnalysisAction: () => vm.startAnalysis()
        scheduleAction: () => root.openScheduleDialog()
        currentSchedules: vm.currentSchedules
        scheduleFrequency: vm.scheduleFrequency
        showSurveyPending: vm.showSurveyPending
        questionnairesAction: () => Navigation.go("/questionnaires")
        tourAction: vm.tourAvailable ? () => vm.startTour() : null
        runButtonTourKey: vm.runButtonTourKey
        scheduleButtonTourKey: vm.scheduleButtonTourKey
        resultsTableTourKey: vm.resultsTableTourKey
        tourAutoErrorRowId: vm.tourAutoErrorRowId
    }

    DashboardDialogLayer {
        anchors.fill: parent
        vm: vm
    }

    Component {
        id: scheduleDialog
        ScheduleScanModal {}
    }
}
