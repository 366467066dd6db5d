import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// One field per visible field of the question, 16 apart, each reporting (field number, text).
// Date fields pick a calendar day, stored as "yyyy-MM-dd"; the others filter every keystroke
// by their kind and show the field's message after a rejected one. The messages live in
// `filter` for as long as this control does.
QuestionCard {
    id: root

    required property var question

    signal fieldEdited(int fieldNumber, string text)

    objectName: "question.input"
    title: question.title ?? ""
    description: question.description ?? ""

    QuestionFieldFilter {
        id: filter
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 16

        Repeater {
            // A count, so the fields (focus, caret) outlive the question being sent again.
            model: root.question.fields ? root.question.fields.length : 0
            // qmllint disable unqualified
            delegate: Loader {
                id: slot

                required property int index
                readonly property var field: root.question.fields[index] ?? ({})
                readonly property int number: field.number ?? index
                readonly property string label: (field.label ?? "").trim()
                readonly property string stored: field.value ?? ""

                Layout.fillWidth: true
                Layout.maximumWidth: field.kind === "date" ? 336 : Number.POSITIVE_INFINITY
                sourceComponent: field.kind === "date" ? dateField : textField

                Component {
                    id: dateField
                    AppDatePickerField {
                        objectName: "question.input." + slot.number
                        label: slot.label.length ? slot.label : root.question.title ?? ""
                        required: slot.field.required === true
                        value: QuestionControls.parseDate(slot.stored)
                        placeholder: qsTr("dd/mm/yyyy")
                        changeAction: picked => root.fieldEdited(slot.number, QuestionControls.formatDate(picked))
                        clearAction: () => root.fieldEdited(slot.number, "")
                    }
                }

                Component {
                    id: textField
                    AppInput {
                        id: input

                        property string acceptedText

                        function showStored() {
                            if (slot.stored !== input.field.text) {
                                input.field.text = slot.stored
                                input.acceptedText = slot.stored
                            }
                        }

                        objectName: "question.input." + slot.number
                        fieldObjectName: slot.field.semanticsId || objectName + ".field"
                        label: slot.label
                        accessibleName: slot.label.length ? slot.label : root.question.title ?? ""
                        required: slot.field.required === true
                        inputMethodHints: slot.field.kind === "numeric" ? Qt.ImhDigitsOnly : Qt.ImhNone
                        errorText: filter.errors[String(slot.number)] ?? ""
                        Component.onCompleted: showStored()
                        onAccepted: input.field.focus = false
                        onEdited: proposed => {
                            const result = filter.filterField(slot.number, slot.field, input.acceptedText,
                                                              proposed, input.field.cursorPosition)
                            if (result.text !== proposed) {
                                input.field.text = result.text
                                input.field.cursorPosition = result.cursor
                            }
                            if (result.text !== input.acceptedText) {
                                input.acceptedText = result.text
                                root.fieldEdited(slot.number, result.text)
                            }
                        }

                        Connections {
                            target: slot
                            function onStoredChanged() { input.showStored() }
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
