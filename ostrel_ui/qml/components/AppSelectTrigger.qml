import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Ostrel.Ui

// The closed face of a select: the current value or a placeholder, an optional icon and a
// chevron that flips while the menu is open.
T.AbstractButton {
    id: root

    property string valueText
    property string placeholder
    property url leadingIcon
    property bool open: false
    property var tapAction: null

    implicitHeight: AppTheme.controlHeight
    implicitWidth: Math.max(140, row.implicitWidth + 24)
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.ComboBox
    Accessible.name: valueText.length ? valueText : placeholder
    // Qt Quick buttons ignore the accessibility press action: forward it.
    Accessible.onPressAction: if (root.enabled) root.clicked()
    onClicked: if (typeof tapAction === "function") tapAction() // qmllint disable type

    background: Rectangle {
        radius: AppTheme.radius
        color: root.enabled ? AppTheme.surface : AppTheme.surfaceMuted
        border.width: root.visualFocus ? 2 : 1
        border.color: root.visualFocus ? AppTheme.focusRing
                                       : root.open || root.hovered ? AppTheme.accent : AppTheme.border
    }

    contentItem: RowLayout {
        id: row
        spacing: 8

        AppIcon {
            visible: String(root.leadingIcon).length > 0
            source: root.leadingIcon
            color: AppTheme.textSecondary
            Layout.leftMargin: 12
        }
        Text {
            Layout.fillWidth: true
            Layout.leftMargin: String(root.leadingIcon).length > 0 ? 0 : 12
            text: root.valueText.length ? root.valueText : root.placeholder
            textFormat: Text.PlainText
            color: root.valueText.length ? AppTheme.textPrimary : AppTheme.textMuted
            font.pixelSize: AppTheme.fontBody
            elide: Text.ElideRight
        }
        AppIcon {
            Layout.rightMargin: 10
            source: root.open ? AppIcons.chevronUp : AppIcons.chevronDown
            size: 14
            color: AppTheme.textSecondary
        }
    }

    HoverHandler {
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ForbiddenCursor
    }
}
