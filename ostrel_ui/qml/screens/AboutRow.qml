import QtQuick
import Ostrel.Ui

// "{label}: " in grey, then the value in the accent colour, or a link when it has an action.
Flow {
    id: root

    property string label
    property string value
    property var linkAction: null
    property string linkObjectName

    readonly property bool linked: typeof linkAction === "function"

    spacing: 0

    Text {
        text: root.label + ": "
        color: AppTheme.textMuted
        font.pixelSize: AppTheme.fontBody
    }
    Text {
        objectName: root.objectName.length ? root.objectName + ".value" : ""
        visible: !root.linked
        width: Math.min(implicitWidth, root.width)
        text: root.value
        color: AppTheme.accent
        font.pixelSize: AppTheme.fontBody
        wrapMode: Text.Wrap
    }
    AppLink {
        objectName: root.linkObjectName
        visible: root.linked
        text: root.value
        tapAction: root.linkAction
    }
}
