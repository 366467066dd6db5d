import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The history filters: start date, end date and status in a row on wide layouts (each change
// applied at once), one "Advanced filter" trigger with a panel otherwise.
Item {
    id: root

    // {from, to, status} as DashboardRules shapes them.
    property var filters: ({ from: null, to: null, status: "" })
    property var filtersAction: null
    property string sizeClass: "expanded"

    readonly property bool wide: sizeClass === "expanded"
    readonly property bool compact: sizeClass === "compact"
    readonly property var statusLabels: ({
        "": qsTr("Select a status"),
        scanning: qsTr("In progress"),
        validating: qsTr("Validating"),
        completed: qsTr("Completed"),
        error: qsTr("Error")
    })

    function apply(key: string, value: var) {
        if (typeof root.filtersAction === "function")
            root.filtersAction(DashboardRules.withFilter(root.filters, key, value)) // qmllint disable type
    }

    objectName: "scan_results.filters_bar"
    implicitWidth: wide ? fields.implicitWidth : advanced.implicitWidth
    implicitHeight: wide ? fields.implicitHeight : advanced.implicitHeight

    // Made only on wide layouts: the panel holds fields with the same identifiers.
    Loader {
        id: fields
        active: root.wide
        visible: active
        width: root.width
        sourceComponent: wideFields
    }

    // qmllint disable unqualified
    Component {
        id: wideFields
        Flow {
            width: root.width
            spacing: 16

            AppDatePickerField {
                objectName: "scan_results.filter.from_field"
                monthObjectName: "scan_results.filter.from_month_field"
                yearObjectName: "scan_results.filter.from_year_field"
                width: 216
                label: qsTr("Start date")
                placeholder: qsTr("dd/mm/yyyy")
                value: root.filters.from
                changeAction: day => root.apply("from", day)
                clearAction: () => root.apply("from", null)
            }
            AppDatePickerField {
                objectName: "scan_results.filter.to_field"
                monthObjectName: "scan_results.filter.to_month_field"
                yearObjectName: "scan_results.filter.to_year_field"
                width: 216
                label: qsTr("End date")
                placeholder: qsTr("dd/mm/yyyy")
                value: root.filters.to
                changeAction: day => root.apply("to", day)
                clearAction: () => root.apply("to", null)
            }
            ColumnLayout {
                width: 216
                spacing: 6
                Text {
                    text: qsTr("Status")
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.fontSmall + 1
                    font.weight: Font.DemiBold
                }
                AppDropdownChip {
                    objectName: "scan_results.filter.status_field"
                    Layout.fillWidth: true
                    values: DashboardRules.statusFilterOptions()
                    labelFor: value => root.statusLabels[value] || value
                    placeholder: qsTr("Select a status")
                    currentValue: root.filters.status || ""
                    mobileUpwardPlacement: true
                    onChosen: value => root.apply("status", value)
                }
            }
        }
    }
    // qmllint enable unqualified

    AppSelectTrigger {
        id: advanced
        objectName: "scan_results.filter.advanced"
        visible: !root.wide
        width: root.compact ? root.width : 218
        valueText: qsTr("Advanced filter")
        open: panel.opened
        tapAction: () => panel.openWith(root.filters)
    }

    AdvancedFilterPanel {
        id: panel
        anchorItem: advanced
        panelWidth: root.compact ? advanced.width : 218
        statusLabels: root.statusLabels
        applyAction: filters => {
            if (typeof root.filtersAction === "function")
                root.filtersAction(filters)
        }
    }
}
