import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// One round-marked row per option. Tapping a row reports its position, also when it is the
// chosen one: a single choice cannot be cleared.
QuestionCard {
    id: root

    required property var question

    signal chosen(int option)
    signal optionTextEdited(int option, string text)

    objectName: "question.single_choice"
    title: question.title ?? ""
    description: question.description ?? ""

    Repeater {
        // A count, not the options themselves: the question is sent again after every change
        // and rows (with their text fields) must outlive that.
        model: root.question.options ? root.question.options.length : 0
        // qmllint disable unqualified
        delegate: ChoiceOptionRow {
            required property int index

            Layout.fillWidth: true
            identifier: "question.single_choice.option." + index
            option: root.question.options[index] ?? ({})
            selected: root.question.selectedIndex === index
            multiple: false
            value: root.question.optionValues ? root.question.optionValues[index] ?? "" : ""
            onTapped: root.chosen(index)
            onFreeTextEdited: text => root.optionTextEdited(index, text)
        }
        // qmllint enable unqualified
    }
}
