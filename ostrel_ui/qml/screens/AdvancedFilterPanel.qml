import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Ostrel.Ui

// The filters in a popover under the "Advanced filter" trigger. It edits a draft: "Accept"
// applies it only when something was edited, "Reset" applies no filter, the close button
// discards the draft.
T.Popup {
    id: root

    required property Item anchorItem
    property real panelWidth: 218
    property var statusLabels: ({})
    property var applyAction: null

    property var draft: ({ from: null, to: null, status: "" })
    property bool dirty: false

    readonly property bool narrow: panelWidth < 250
    readonly property real inset: narrow ? 12 : 16

    function openWith(filters: var) {
        draft = DashboardRules.withFilter(filters, "status", filters ? filters.status : "")
        dirty = false
        open()
    }

    function edit(key: string, value: var) {
        draft = DashboardRules.withFilter(draft, key, value)
        dirty = true
    }

    function finish(filters: var) {
        close()
        if (typeof applyAction === "function")
            applyAction(filters) // qmllint disable type
    }

    parent: T.Overlay.overlay
    modal: true
    dim: false
    focus: true
    padding: inset
    width: panelWidth
    closePolicy: T.Popup.CloseOnPressOutside | T.Popup.CloseOnEscape
    onAboutToShow: {
        if (!anchorItem || !parent)
            return
        const origin = anchorItem.mapToItem(parent, 0, 0)
        x = Math.max(8, Math.min(origin.x, parent.width - width - 8))
        y = Math.min(origin.y + anchorItem.height + 7, Math.max(8, parent.height - implicitHeight - 16))
    }

    background: Rectangle {
        radius: AppTheme.radius
        color: AppTheme.surface
        border.color: AppTheme.border
        border.width: 1
    }

    contentItem: ColumnLayout {
        // A popup is not an item: its identifier goes on what it shows.
        objectName: "scan_results.filter.advanced_panel"
        spacing: 10

        AppIconButton {
            objectName: "scan_results.filter.advanced_close_button"
            Layout.alignment: Qt.AlignRight
            iconSource: AppIcons.close
            label: qsTr("Close dialog")
            tapAction: () => root.close()
        }
        AppDatePickerField {
            objectName: "scan_results.filter.from_field"
            monthObjectName: "scan_results.filter.from_month_field"
            yearObjectName: "scan_results.filter.from_year_field"
            Layout.preferredWidth: root.panelWidth - 2 * root.inset
            label: qsTr("Start date")
            placeholder: qsTr("dd/mm/yyyy")
            value: root.draft.from
            changeAction: day => root.edit("from", day)
            clearAction: () => root.edit("from", null)
        }
        AppDatePickerField {
            objectName: "scan_results.filter.to_field"
            monthObjectName: "scan_results.filter.to_month_field"
            yearObjectName: "scan_results.filter.to_year_field"
            Layout.preferredWidth: root.panelWidth - 2 * root.inset
            label: qsTr("End date")
            placeholder: qsTr("dd/mm/yyyy")
            value: root.draft.to
            changeAction: day => root.edit("to", day)
            clearAction: () => root.edit("to", null)
        }
        Text {
            text: qsTr("Status")
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.fontSmall + 1
            font.weight: Font.DemiBold
        }
        AppDropdownChip {
            objectName: "scan_results.filter.status_field"
            Layout.preferredWidth: root.panelWidth - 2 * root.inset
            values: DashboardRules.statusFilterOptions()
            labelFor: value => root.statusLabels[value] || value
            placeholder: qsTr("Select a status")
            currentValue: root.draft.status || ""
            mobileUpwardPlacement: true
            onChosen: value => root.edit("status", value)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8
            AppButton {
                objectName: "scan_results.filter.advanced_reset_button"
                Layout.fillWidth: true
                variant: "secondary"
                fontSize: root.narrow ? 12 : 14
                text: qsTr("Reset")
                tapAction: () => root.finish({ from: null, to: null, status: "" })
            }
            AppButton {
                objectName: "scan_results.filter.advanced_accept_button"
                Layout.fillWidth: true
                fontSize: root.narrow ? 12 : 14
                text: qsTr("Accept")
                tapAction: () => {
                    if (root.dirty)
                        root.finish(root.draft)
                    else
                        root.close()
                }
            }
        }
    }
}
