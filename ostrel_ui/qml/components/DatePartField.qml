import QtQuick
import QtQuick.Templates as T
import Ostrel.Ui

// One digits-only part of a typed date (day, month or year), without a frame of its own.
T.TextField {
    id: root

    property string hint

    signal edited()
    signal backspaceOnEmpty()

    implicitWidth: Math.max(hintMetrics.advanceWidth(hint), hintMetrics.advanceWidth("0".repeat(maximumLength))) + 6
    implicitHeight: AppTheme.controlHeight - 4
    maximumLength: maxLength
    property int maxLength: 2
    validator: RegularExpressionValidator { regularExpression: /\d*/ }
    inputMethodHints: Qt.ImhDigitsOnly
    horizontalAlignment: TextInput.AlignHCenter
    verticalAlignment: TextInput.AlignVCenter
    color: AppTheme.textPrimary
    selectionColor: AppTheme.accentSoft
    selectedTextColor: AppTheme.textPrimary
    font.pixelSize: AppTheme.fontBody
    Accessible.role: Accessible.EditableText
    onTextEdited: edited()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Backspace && text.length === 0)
            backspaceOnEmpty()
    }

    FontMetrics {
        id: hintMetrics
        font: root.font
    }

    Text {
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        visible: root.text.length === 0 && !root.preeditText.length
        text: root.hint
        textFormat: Text.PlainText
        color: AppTheme.textMuted
        font: root.font
    }
}
