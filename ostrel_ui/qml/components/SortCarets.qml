import QtQuick
import Ostrel.Ui

// A pair of small chevrons beside a sortable header: ascending darkens the upper one,
// descending the lower one, no sort leaves both light.
Column {
    id: root

    // "ascending", "descending" or "" (not sorted by this column).
    property string direction

    spacing: -6
    Accessible.ignored: true

    AppIcon {
        source: AppIcons.chevronUp
        size: 12
        color: root.direction === "ascending" ? AppTheme.textPrimary : AppTheme.border
    }
    AppIcon {
        source: AppIcons.chevronDown
        size: 12
        color: root.direction === "descending" ? AppTheme.textPrimary : AppTheme.border
    }
}
