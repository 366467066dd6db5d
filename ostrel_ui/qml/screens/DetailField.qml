import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// One "label value" row of the analysis details: the label 140 wide beside the value on wide
// layouts, above it on compact ones; the value can be selected and copied.
GridLayout {
    id: root

    property string label
    property string value
    property bool compact: false
    property bool monospace: false

    columns: compact ? 1 : 2
    rowSpacing: 2
    columnSpacing: 12

    Text {
        id: label
        Layout.preferredWidth: root.compact ? -1 : 180
        Layout.alignment: Qt.AlignTop
        text: root.label
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.fontSmall + 1
        font.weight: Font.DemiBold
        elide: Text.ElideRight
    }
    TextEdit {
        objectName: root.objectName.length ? root.objectName + ".value" : ""
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        text: root.value
        color: AppTheme.textPrimary
        selectionColor: AppTheme.accentSoft
        selectedTextColor: AppTheme.textPrimary
        font.pixelSize: AppTheme.fontSmall + 1
        font.family: root.monospace ? "monospace" : label.font.family
        Accessible.role: Accessible.StaticText
        Accessible.name: root.label + ": " + root.value
    }
}
