import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// What changed on disk since the previous analysis of the same folders: counts, and the files
// in a list that opens on demand (each list cut at a readable length).
DetailCard {
    id: root

    // {addedCount, removedCount, changedCount, truncated, added, removed, changed}
    property var changes: ({})
    property bool compact: false
    property int listLimit: 50
    property bool expanded: false

    readonly property int totalCount: (changes.addedCount || 0) + (changes.removedCount || 0)
                                      + (changes.changedCount || 0)

    objectName: "scan_detail.changes_card"
    title: qsTr("Changes since the previous analysis")

    DetailField {
        objectName: "scan_detail.changes_card.field.added"
        Layout.fillWidth: true
        compact: root.compact
        label: qsTr("Files added")
        value: String(root.changes.addedCount || 0)
    }
    DetailField {
        objectName: "scan_detail.changes_card.field.removed"
        Layout.fillWidth: true
        compact: root.compact
        label: qsTr("Files removed")
        value: String(root.changes.removedCount || 0)
    }
    DetailField {
        objectName: "scan_detail.changes_card.field.changed"
        Layout.fillWidth: true
        compact: root.compact
        label: qsTr("Files changed")
        value: String(root.changes.changedCount || 0)
    }
    Text {
        Layout.fillWidth: true
        visible: root.totalCount === 0
        text: qsTr("No files changed since the previous analysis.")
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.fontBody
        wrapMode: Text.Wrap
    }
    AppButton {
        objectName: "scan_detail.changes_card.toggle_button"
        visible: root.totalCount > 0
        variant: "outline"
        text: root.expanded ? qsTr("Hide files") : qsTr("Show files")
        trailingIcon: root.expanded ? AppIcons.chevronUp : AppIcons.chevronDown
        tapAction: () => root.expanded = !root.expanded
    }
    ColumnLayout {
        Layout.fillWidth: true
        visible: root.expanded
        spacing: 6

        Repeater {
            model: root.expanded ? (root.changes.added || []) : []
            delegate: DetailTile {
                required property var modelData
                objectName: "scan_detail.changes_card.added." + modelData.path
                Layout.fillWidth: true
                title: modelData.path
                subtitle: "SHA-256 " + modelData.sha256
                trailing: qsTr("Added")
            }
        }
        Repeater {
            model: root.expanded ? (root.changes.removed || []) : []
            delegate: DetailTile {
                required property var modelData
                objectName: "scan_detail.changes_card.removed." + modelData.path
                Layout.fillWidth: true
                title: modelData.path
                subtitle: "SHA-256 " + modelData.sha256
                trailing: qsTr("Removed")
            }
        }
        Repeater {
            model: root.expanded ? (root.changes.changed || []) : []
            delegate: DetailTile {
                required property var modelData
                objectName: "scan_detail.changes_card.changed." + modelData.path
                Layout.fillWidth: true
                title: modelData.path
                subtitle: modelData.previousSha256 + " → " + modelData.sha256
                trailing: qsTr("Changed")
            }
        }
        Text {
            Layout.fillWidth: true
            visible: root.changes.truncated === true
            text: qsTr("Only the first %1 files of each list are shown.").arg(root.listLimit)
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fontSmall + 1
            wrapMode: Text.Wrap
        }
    }
}
