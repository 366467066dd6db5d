import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// A read-only row of the profile: label, then the value (or the placeholder, dimmed).
ColumnLayout {
    id: root

    property string label
    property string value
    property string placeholder

    spacing: 2
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + (value.length ? value : placeholder)

    Text {
        text: root.label
        font.pixelSize: AppTheme.fontSmall
        font.weight: Font.DemiBold
        color: AppTheme.textSecondary
        Accessible.ignored: true
    }
    Text {
        objectName: root.objectName + ".value"
        Layout.fillWidth: true
        text: root.value.length ? root.value : root.placeholder
        font.pixelSize: AppTheme.fontBody + 1
        color: root.value.length ? AppTheme.textPrimary : AppTheme.textMuted
        wrapMode: Text.WrapAnywhere
        Accessible.ignored: true
    }
}
