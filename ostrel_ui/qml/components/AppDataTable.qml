import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// A table of rows: a grid with a sortable header row on wide layouts, a column of cards on
// compact ones, the empty state when there are no rows. Cells and cards come from the owner's
// components, which receive `row` (and `column`) once loaded. Sorting is the owner's: a header
// click reports the next sort through `sortAction` (ascending, descending, none).
Rectangle {
    id: root

    // Prefix of the parts' identifiers ("data_table.{tableId}.row.{rowId}").
    property string tableId
    // [{label, sortable}], one equal-flex cell each.
    property var columns: []
    property var rows: []
    property var rowIdOf: row => String(row.id)
    // {column, ascending} or null.
    property var sort: null
    property var sortAction: null
    property bool compact: false
    property Component cellDelegate: null
    property Component cardDelegate: null
    property Component emptyState: null
    // Fills the given height with the empty state instead of sizing to it.
    property bool fillEmpty: false

    readonly property real rowHeight: 44

    function sortDirection(column: int): string {
        if (!root.sort || root.sort.column !== column)
            return ""
        return root.sort.ascending ? "ascending" : "descending"
    }

    function headerClicked(column: int) {
        if (typeof root.sortAction === "function")
            root.sortAction(DashboardRules.nextTableSort(root.sort, column)) // qmllint disable type
    }

    color: AppTheme.surface
    implicitHeight: rows.length === 0 ? emptyLoader.implicitHeight
                    : compact ? cards.implicitHeight : grid.implicitHeight

    Loader {
        id: emptyLoader
        objectName: "data_table.empty_state"
        anchors.left: parent.left
        anchors.right: parent.right
        height: root.fillEmpty ? root.height : implicitHeight
        active: root.rows.length === 0
        visible: active
        sourceComponent: root.emptyState
    }

    // Delegates reach the table by its id (Qt 6.4's qmllint cannot follow that).
    // qmllint disable unqualified
    Column {
        id: cards
        anchors.left: parent.left
        anchors.right: parent.right
        visible: root.compact && root.rows.length > 0
        spacing: 10

        Repeater {
            model: cards.visible ? root.rows : []
            delegate: Loader {
                required property var modelData
                objectName: "data_table." + root.tableId + ".row." + root.rowIdOf(modelData)
                width: cards.width
                sourceComponent: root.cardDelegate
                onLoaded: item.row = Qt.binding(() => modelData)
            }
        }
    }

    Column {
        id: grid
        anchors.left: parent.left
        anchors.right: parent.right
        visible: !root.compact && root.rows.length > 0

        Row {
            id: header
            objectName: "data_table.header_row"
            width: grid.width
            height: 40

            Repeater {
                model: root.columns
                delegate: Item {
                    id: headerCell
                    required property var modelData
                    required property int index
                    readonly property bool sortable: modelData.sortable === true
                                                     && typeof root.sortAction === "function"

                    objectName: sortable ? "data_table." + root.tableId + ".sort_button." + index : ""
                    width: header.width / Math.max(1, root.columns.length)
                    height: header.height
                    // A sortable heading is a button for the keyboard and assistive technology too.
                    activeFocusOnTab: sortable
                    Accessible.role: sortable ? Accessible.Button : Accessible.ColumnHeader
                    Accessible.name: modelData.label
                    Accessible.onPressAction: if (headerCell.sortable) root.headerClicked(headerCell.index)
                    Keys.onSpacePressed: if (headerCell.sortable) root.headerClicked(headerCell.index)
                    Keys.onReturnPressed: if (headerCell.sortable) root.headerClicked(headerCell.index)

                    Rectangle {
                        // Keyboard focus ring.
                        anchors.fill: parent
                        color: "transparent"
                        radius: AppTheme.radius
                        border.width: headerCell.activeFocus ? 2 : 0
                        border.color: AppTheme.focusRing
                    }

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 6

                        Text {
                            Layout.fillWidth: headerCell.sortable ? false : true
                            Layout.maximumWidth: headerCell.width - 24 - (headerCell.sortable ? 18 : 0)
                            text: headerCell.modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                            elide: Text.ElideRight
                        }
                        SortCarets {
                            visible: headerCell.sortable
                            direction: root.sortDirection(headerCell.index)
                        }
                        Item { Layout.fillWidth: true; visible: headerCell.sortable }
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: headerCell.sortable
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.headerClicked(headerCell.index)
                    }
                }
            }
        }
        Rectangle {
            width: grid.width
            height: 1
            color: AppTheme.textPrimary
        }
        Repeater {
            model: grid.visible ? root.rows : []
            delegate: Column {
                id: tableRow
                required property var modelData

                objectName: "data_table." + root.tableId + ".row." + root.rowIdOf(modelData)
                width: grid.width

                Row {
                    width: tableRow.width
                    height: root.rowHeight

                    Repeater {
                        model: root.columns.length
                        delegate: Item {
                            required property int index
                            width: tableRow.width / Math.max(1, root.columns.length)
                            height: root.rowHeight

                            Loader {
                                anchors.fill: parent
                                anchors.leftMargin: 12
                                anchors.rightMargin: 12
                                anchors.topMargin: 10
                                anchors.bottomMargin: 10
                                sourceComponent: root.cellDelegate
                                onLoaded: {
                                    item.column = index
                                    item.row = Qt.binding(() => tableRow.modelData)
                                }
                            }
                        }
                    }
                }
                Rectangle {
                    width: tableRow.width
                    height: 0.8
                    color: AppTheme.border
                }
            }
        }
    }
    // qmllint enable unqualified
}
