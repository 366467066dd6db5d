import QtQuick
import Ostrel.Ui

// The free text typed under a chosen option that asks for a value. The option's text is its
// accessible label but is not drawn. Every edit goes through the option's character filter;
// only an accepted change is reported. The stored value is put into the field only when it
// differs from what is shown, so the echo of an edit keeps the caret where it is.
AppInput {
    id: root

    // "text", "numeric" or "date".
    required property string kind
    required property string value
    property string acceptedText

    signal optionTextEdited(string text)

    function showStored() {
        if (root.value !== root.field.text) {
            root.field.text = root.value
            root.acceptedText = root.value
        }
    }

    labelShown: false
    inputMethodHints: kind === "text" ? Qt.ImhNone : Qt.ImhDigitsOnly
    onValueChanged: showStored()
    Component.onCompleted: showStored()
    onAccepted: root.field.focus = false
    onEdited: proposed => {
        const result = filter.filterOption(root.kind, root.acceptedText, proposed,
                                           root.field.cursorPosition)
        if (result.text !== proposed) {
            root.field.text = result.text
            root.field.cursorPosition = result.cursor
        }
        if (result.text !== root.acceptedText) {
            root.acceptedText = result.text
            root.optionTextEdited(result.text)
        }
    }

    QuestionFieldFilter {
        id: filter
    }
}
