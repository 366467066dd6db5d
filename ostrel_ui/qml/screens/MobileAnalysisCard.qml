import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// One analysis as a card on compact layouts (62 high): type and status badge, then frequency
// and date, each field as "Label: value" on one line.
Rectangle {
    id: root

    // The row's cells: {id, type, frequency, status, endDate}.
    property var row: ({})
    property string tourAutoErrorRowId
    property var columnLabels: []
    property string dateText

    implicitHeight: 62
    radius: AppTheme.radius
    color: AppTheme.surface
    border.width: 1
    border.color: badge.borderColour
    Accessible.role: Accessible.ListItem
    Accessible.name: [row.type, badge.label, row.frequency, dateText].join(", ")

    component Field: Text {
        property string label
        property string value
        textFormat: Text.StyledText
        text: "<b>" + label + ":</b> " + value
        elide: Text.ElideRight
        maximumLineCount: 1
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.fontSmall + 1
    }

    GridLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        columns: 2
        rowSpacing: 2
        columnSpacing: 8

        Field {
            Layout.fillWidth: true
            label: root.columnLabels[0] || ""
            value: root.row.type || ""
        }
        ScanStatusBadge {
            id: badge
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            Layout.preferredWidth: Math.min(140, root.width / 2 - 16)
            status: root.row.status || "idle"
            rowId: root.row.id || ""
            forceTooltip: root.row.id === root.tourAutoErrorRowId && root.tourAutoErrorRowId.length > 0
        }
        Field {
            Layout.fillWidth: true
            label: root.columnLabels[1] || ""
            value: root.row.frequency || ""
        }
        Field {
            Layout.fillWidth: true
            Layout.maximumWidth: root.width / 2
            horizontalAlignment: Text.AlignRight
            label: root.columnLabels[3] || ""
            value: root.dateText
        }
    }
}
