import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Ostrel.Ui

// A list entry of the analysis details: optional icon, title, subtitle and trailing text. With
// expandable content it opens and closes on a tap.
ColumnLayout {
    id: root

    property string title
    property string subtitle
    property string trailing
    property url iconSource
    property color iconColour: AppTheme.danger
    property bool expandable: false
    property bool expanded: false
    default property alias details: detailColumn.data

    spacing: 6

    T.AbstractButton {
        id: head
        Layout.fillWidth: true
        implicitHeight: row.implicitHeight + 12
        enabled: root.expandable
        hoverEnabled: true
        Accessible.role: root.expandable ? Accessible.Button : Accessible.ListItem
        Accessible.name: root.title + (root.subtitle.length ? ", " + root.subtitle : "")
        Accessible.onPressAction: if (head.enabled) head.clicked()
        onClicked: root.expanded = !root.expanded

        background: Rectangle {
            radius: 6
            color: head.hovered && root.expandable ? AppTheme.surfaceMuted : "transparent"
        }
        contentItem: RowLayout {
            id: row
            spacing: 10

            AppIcon {
                visible: String(root.iconSource).length > 0
                source: root.iconSource
                color: root.iconColour
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: root.title
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.DemiBold
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
                Text {
                    Layout.fillWidth: true
                    visible: root.subtitle.length > 0
                    text: root.subtitle
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fontSmall + 1
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
            }
            Text {
                visible: root.trailing.length > 0
                text: root.trailing
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.fontSmall
            }
            AppIcon {
                visible: root.expandable
                source: root.expanded ? AppIcons.chevronUp : AppIcons.chevronDown
                size: 14
                color: AppTheme.textSecondary
            }
        }
    }
    ColumnLayout {
        id: detailColumn
        Layout.fillWidth: true
        Layout.leftMargin: 12
        visible: root.expandable && root.expanded
        spacing: 6
    }
}
