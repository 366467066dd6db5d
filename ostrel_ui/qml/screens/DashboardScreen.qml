import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The analyses dashboard as a pure view: the header, then the survey notice, the load error,
// the first-analysis notice or the history card with its pager. Everything comes in as inputs;
// actions go out through the action properties.
Flickable {
    id: root

    property var rows: []
    property bool schedulingAvailable: false
    property int page: 1
    property int totalPages: 1
    property int pageSize: 10
    property int total: 0
    property bool loading: false
    property bool refreshing: false
    // "" when the history loaded.
    property string loadErrorText
    property var retryAction: null
    property var pageAction: null
    property var pageSizeAction: null
    property var sort: null
    property var sortAction: null
    property var filters: null
    property var filtersAction: null
    property bool canStartAnalysis: false
    property var startAnalysisAction: null
    // Opens the schedule dialog (the page owns it).
    property var scheduleAction: null
    property var currentSchedules: []
    // The next schedule's frequency (wire name), "" without one.
    property string scheduleFrequency
    // The periodicity label beside the list; shown only while scheduling is available.
    property Component periodicityLabel: null
    property bool showSurveyPending: false
    property var questionnairesAction: null
    property var tourAction: null
    property string runButtonTourKey
    property string scheduleButtonTourKey
    property string resultsTableTourKey
    property string tourAutoErrorRowId

    readonly property bool compact: AppLayout.isCompact(Window.width)
    readonly property var bodyView: DashboardRules.dashboardBody({
        showSurveyPending: showSurveyPending,
        loading: loading,
        refreshing: refreshing,
        loadError: loadErrorText.length > 0,
        hasRows: rows.length > 0,
        filtersSet: DashboardRules.filtersSet(filters),
        total: total
    })
    readonly property real margin: compact ? 16 : 24

    objectName: "dashboard.root"
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Dashboard")
    contentWidth: width
    contentHeight: Math.max(content.implicitHeight + 2 * margin, height)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    opacity: 0
    Component.onCompleted: opacity = 1
    Behavior on opacity { NumberAnimation { duration: 240; easing.type: Easing.OutCubic } }

    // qmllint disable unqualified
    Component {
        id: actionsComponent
        ScanActions {
            compact: root.compact
            canStartAnalysis: root.canStartAnalysis
            showSchedule: root.schedulingAvailable || root.currentSchedules.length > 0
            runAction: root.startAnalysisAction
            scheduleAction: root.scheduleAction
            runTourKey: root.runButtonTourKey
            scheduleTourKey: root.scheduleButtonTourKey
        }
    }
    // qmllint enable unqualified

    ColumnLayout {
        id: content
        x: root.margin
        y: root.margin
        width: root.width - 2 * root.margin
        height: root.height - 2 * root.margin > implicitHeight ? root.height - 2 * root.margin : implicitHeight
        spacing: 24

        PageHeader {
            objectName: "dashboard.header"
            Layout.fillWidth: true
            title: qsTr("Analysis")
            tourAction: root.tourAction
        }

        SurveyPendingNotice {
            Layout.fillWidth: true
            Layout.topMargin: 24
            visible: root.bodyView.body === "surveyPending"
            questionnairesAction: root.questionnairesAction
        }

        AppNotice {
            objectName: "scan_results.load_error"
            Layout.fillWidth: true
            Layout.topMargin: 24
            visible: root.bodyView.body === "loadError"
            text: root.loadErrorText
            retryAction: root.retryAction
            retryObjectName: "scan_results.retry_button"
        }

        AnalysisEmptyNotice {
            Layout.fillWidth: true
            Layout.topMargin: 24
            visible: root.bodyView.body === "emptyNotice"
            actions: visible ? actionsComponent : null
        }

        Rectangle {
            id: card
            objectName: "scan_results.card"
            Layout.fillWidth: true
            Layout.fillHeight: root.bodyView.fillHeight
            Layout.preferredHeight: cardBody.implicitHeight + 2 * cardBody.anchors.margins
            visible: root.bodyView.body === "history"
            radius: AppTheme.radiusLarge
            color: AppTheme.surface
            border.color: AppTheme.border
            border.width: 1

            ColumnLayout {
                id: cardBody
                anchors.fill: parent
                anchors.margins: root.compact ? 12 : 20
                spacing: 0

                ColumnLayout {
                    objectName: "scan_results.loading"
                    Layout.fillWidth: true
                    Layout.topMargin: 24
                    Layout.bottomMargin: 24
                    visible: root.bodyView.spinner
                    spacing: 8
                    AppSpinner {
                        Layout.alignment: Qt.AlignHCenter
                        size: 24
                        color: AppTheme.accent
                        running: visible
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: qsTr("Loading analyses…")
                        color: AppTheme.textSecondary
                        font.pixelSize: AppTheme.fontBody
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                // Made only while the card shows it: the empty notice and the actions inside it
                // would otherwise exist twice.
                Loader {
                    Layout.fillWidth: true
                    Layout.fillHeight: root.bodyView.fillHeight
                    active: card.visible && !root.bodyView.spinner
                    visible: active
                    // qmllint disable unqualified
                    sourceComponent: Component {
                        ScanResultList {
                            rows: root.rows
                            actions: actionsComponent
                            periodicityLabel: root.schedulingAvailable ? root.periodicityLabel : null
                            sort: root.sort
                            sortAction: root.sortAction
                            filters: root.filters
                            filtersAction: root.filtersAction
                            resultsTableTourKey: root.resultsTableTourKey
                            tourAutoErrorRowId: root.tourAutoErrorRowId
                            refreshing: root.refreshing
                            fillHeight: root.bodyView.fillHeight
                            tableFooter: root.bodyView.pagination ? pager : null
                        }
                    }
                    // qmllint enable unqualified
                }
            }
        }

        Item {
            // Keeps short bodies at the top.
            Layout.fillHeight: !root.bodyView.fillHeight
            Layout.fillWidth: true
        }
    }

    // qmllint disable unqualified
    Component {
        id: pager
        AppPagination {
            idPrefix: "scan_results.pagination"
            currentPage: root.page
            totalPages: root.totalPages
            pageSize: root.pageSize
            totalCount: root.total
            pageSizeOptions: [5, 10, 20]
            compactThreshold: 960
            pageAction: root.pageAction
            pageSizeAction: root.pageSizeAction
        }
    }
    // qmllint enable unqualified
}
