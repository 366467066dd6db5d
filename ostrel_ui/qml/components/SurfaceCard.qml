import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// A white card with a thin border around a column of content (20 px padding).
Rectangle {
    id: root

    default property alias content: column.data
    property alias spacing: column.spacing
    property real padding: 20

    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding
    radius: AppTheme.radiusLarge
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.border

    ColumnLayout {
        id: column
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: 12
    }
}
