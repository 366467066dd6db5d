import QtQuick
import Ostrel.Ui

// A dialog's error after a failed attempt, announced when it appears; hidden while empty.
Rectangle {
    id: root

    property string text

    visible: text.length > 0
    implicitHeight: label.implicitHeight + 20
    radius: AppTheme.radius
    color: AppTheme.dangerSoft
    border.width: 1
    border.color: AppTheme.danger
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Text {
        id: label
        x: 10
        y: 10
        width: root.width - 20
        text: root.text
        textFormat: Text.PlainText
        color: AppTheme.danger
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.fontSmall + 1
    }
}
