import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// "Passwords match" with a green check, or "Passwords don't match" with a red cross.
RowLayout {
    id: root

    property bool matches: false

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    AppIcon {
        source: root.matches ? AppIcons.check : AppIcons.close
        size: 16
        color: root.matches ? AppTheme.success : AppTheme.danger
    }
    Text {
        id: label
        Layout.fillWidth: true
        text: root.matches ? qsTr("Passwords match") : qsTr("Passwords don't match")
        textFormat: Text.PlainText
        color: root.matches ? AppTheme.success : AppTheme.danger
        font.pixelSize: AppTheme.fontSmall
        wrapMode: Text.Wrap
        Accessible.ignored: true
    }
}
