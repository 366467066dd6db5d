import QtQuick
import Ostrel.Ui

// "{label}: " in grey, then the value in the accent colour, or a link when `url` is set.
Flow {
    id: root

    property string label
    property string value
    property string url

    spacing: 0

    Text {
        text: root.label + ": "
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fontBody
    }
    Text {
        visible: root.url.length === 0
        text: root.value
        textFormat: Text.PlainText
        color: AppTheme.accent
        font.pixelSize: AppTheme.fontBody
        wrapMode: Text.Wrap
        width: Math.min(implicitWidth, root.width)
    }
    AppLink {
        objectName: root.objectName
        visible: root.url.length > 0
        text: root.value
        url: root.url
    }
}
