import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The analysis history: the header (filters, the owner's actions, the schedule label) and the
// table, or cards on compact layouts. Controlled when the owner passes `sortAction` /
// `filtersAction` (it then sorts, filters and pages on the service); otherwise the list sorts
// and filters the given rows itself (the guided tour's sample rows).
ColumnLayout {
    id: root

    property var rows: []
    // The run/schedule actions, placed in the header and in the empty state.
    property Component actions: null
    // The schedule's periodicity label, below the actions (none: nothing).
    property Component periodicityLabel: null
    property var sort: null
    property var sortAction: null
    property var filters: null
    property var filtersAction: null
    property string resultsTableTourKey
    property string tourAutoErrorRowId
    property bool refreshing: false
    // Under the table inside the card (the dashboard's pager).
    property Component tableFooter: null
    // The table body fills the card's height when it is a message.
    property bool fillHeight: false

    // Uncontrolled state.
    property var localFilters: ({ from: null, to: null, status: "" })
    property var localSort: null

    readonly property string sizeClass: AppLayout.sizeClass(Window.width)
    readonly property bool compact: sizeClass === "compact"
    readonly property bool sortControlled: typeof sortAction === "function"
    readonly property bool filtersControlled: typeof filtersAction === "function"
    readonly property var columnLabels: [qsTr("Analysis type"), qsTr("Frequency"), qsTr("Status"), qsTr("Date")]
    readonly property var labels: ({
        manual: qsTr("Manual"),
        automatic: qsTr("Automatic"),
        noFrequency: "--",
        daily: qsTr("Daily"),
        weekly: qsTr("Weekly"),
        biweekly: qsTr("Biweekly"),
        monthly: qsTr("Monthly")
    })
    readonly property var view: DashboardRules.listView({
        rows: rows,
        sortControlled: sortControlled,
        sort: sort,
        localSort: localSort,
        filtersControlled: filtersControlled,
        filters: filters,
        localFilters: localFilters,
        refreshing: refreshing,
        labels: labels
    })

    function changeSort(tableSort: var) {
        if (!root.sortControlled) {
            root.localSort = tableSort
            return
        }
        const change = DashboardRules.sortChange(tableSort)
        if (change["report"]) // qmllint disable
            root.sortAction(change["sort"]) // qmllint disable type
    }

    function changeFilters(filters: var) {
        if (root.filtersControlled)
            root.filtersAction(filters) // qmllint disable type
        else
            root.localFilters = filters
    }

    function dateText(cells: var): string {
        return cells.endDate ? L10n.formatDateTime(cells.endDate) : "--"
    }

    spacing: 16

    // --- header -------------------------------------------------------------------------
    ColumnLayout {
        Layout.fillWidth: true
        visible: root.view.showHeader
        spacing: 8

        GridLayout {
            Layout.fillWidth: true
            columns: root.compact ? 1 : 3
            rowSpacing: 8
            columnSpacing: 16

            Loader {
                // Actions come first on compact layouts.
                Layout.fillWidth: true
                active: root.compact && root.view.showHeader
                visible: active
                sourceComponent: root.actions
            }
            ScanFiltersBar {
                Layout.fillWidth: root.sizeClass !== "tablet"
                Layout.alignment: Qt.AlignBottom
                sizeClass: root.sizeClass
                filters: root.view.filters
                filtersAction: filters => root.changeFilters(filters)
            }
            Item {
                visible: root.sizeClass === "tablet"
                Layout.fillWidth: true
            }
            Loader {
                Layout.alignment: Qt.AlignBottom
                Layout.topMargin: root.sizeClass === "expanded" ? 22 : 0
                active: !root.compact && root.view.showHeader
                visible: active
                sourceComponent: root.actions
            }
        }
        Loader {
            Layout.alignment: root.compact ? Qt.AlignHCenter : Qt.AlignRight
            active: root.periodicityLabel !== null
            visible: active
            sourceComponent: root.periodicityLabel
        }
    }

    // --- table --------------------------------------------------------------------------
    AppDataTable {
        id: table
        property string tourKey: root.resultsTableTourKey
        objectName: "scan_results.table"
        Layout.fillWidth: true
        Layout.fillHeight: root.fillHeight
        tableId: "scan_results"
        compact: root.compact
        rows: root.view.rows
        sort: root.view.tableSort
        sortAction: next => root.changeSort(next)
        fillEmpty: root.fillHeight
        columns: [
            { label: root.columnLabels[0], sortable: DashboardRules.isColumnSortable(0, root.sortControlled) },
            { label: root.columnLabels[1], sortable: DashboardRules.isColumnSortable(1, root.sortControlled) },
            { label: root.columnLabels[2], sortable: DashboardRules.isColumnSortable(2, root.sortControlled) },
            { label: root.columnLabels[3], sortable: DashboardRules.isColumnSortable(3, root.sortControlled) }
        ]
        // Cells, cards and bodies reach the list by its id (Qt 6.4's qmllint cannot follow that).
        // qmllint disable unqualified
        cellDelegate: Item {
            id: cell
            property var row: ({})
            property int column: 0

            // One part per cell: the badge identifiers stay unique.
            Loader {
                anchors.fill: parent
                sourceComponent: cell.column === 2 ? badgeCell : textCell
            }
            Component {
                id: textCell
                Text {
                    verticalAlignment: Text.AlignVCenter
                    text: cell.column === 0 ? (cell.row.type || "")
                          : cell.column === 1 ? (cell.row.frequency || "")
                          : root.dateText(cell.row)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.fontSmall + 1
                }
            }
            Component {
                id: badgeCell
                Item {
                    ScanStatusBadge {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width)
                        status: cell.row.status || "idle"
                        rowId: cell.row.id || ""
                        forceTooltip: root.tourAutoErrorRowId.length > 0
                                      && cell.row.id === root.tourAutoErrorRowId
                    }
                }
            }
        }
        cardDelegate: MobileAnalysisCard {
            columnLabels: root.columnLabels
            tourAutoErrorRowId: root.tourAutoErrorRowId
            dateText: root.dateText(row)
        }
        emptyState: Item {
            implicitHeight: body.implicitHeight + 48

            Loader {
                id: body
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 560)
                sourceComponent: root.view.body === "loading" ? loadingBody
                                 : root.view.body === "filteredEmpty" ? filteredEmptyBody
                                 : emptyNoticeBody
            }
        }
    }

    Loader {
        Layout.fillWidth: true
        active: root.tableFooter !== null
        visible: active
        sourceComponent: root.tableFooter
    }

    Component {
        id: loadingBody
        ColumnLayout {
            objectName: "scan_results.table_loading"
            spacing: 8
            AppSpinner {
                Layout.alignment: Qt.AlignHCenter
                size: 24
                color: AppTheme.accent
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
    }
    Component {
        id: filteredEmptyBody
        Text {
            objectName: "scan_results.filtered_empty"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("No analysis matches the selected filters.")
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fontBody
        }
    }
    Component {
        id: emptyNoticeBody
        AnalysisEmptyNotice {
            actions: root.actions
        }
    }
    // qmllint enable unqualified
}
