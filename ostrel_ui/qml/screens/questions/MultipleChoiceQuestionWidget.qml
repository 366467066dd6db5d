import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// One square-marked row per option. Tapping a row reports the whole new set: the chosen one
// with that option added, or removed when it was in it. Exclusive options are the answer
// state's business.
QuestionCard {
    id: root

    required property var question

    signal changed(var options)
    signal optionTextEdited(int option, string text)

    function toggled(option: int): var {
        const current = root.question.selectedIndexes ?? []
        const next = current.filter(i => i !== option)
        if (next.length === current.length)
            next.push(option)
        return next.sort((a, b) => a - b)
    }

    objectName: "question.multiple_choice"
    title: question.title ?? ""
    description: question.description ?? ""

    Repeater {
        // A count, so rows and their text fields outlive the question being sent again.
        model: root.question.options ? root.question.options.length : 0
        // qmllint disable unqualified
        delegate: ChoiceOptionRow {
            required property int index

            Layout.fillWidth: true
            identifier: "question.multiple_choice.option." + index
            option: root.question.options[index] ?? ({})
            selected: (root.question.selectedIndexes ?? []).indexOf(index) >= 0
            multiple: true
            value: root.question.optionValues ? root.question.optionValues[index] ?? "" : ""
            onTapped: root.changed(root.toggled(index))
            onFreeTextEdited: text => root.optionTextEdited(index, text)
        }
        // qmllint enable unqualified
    }
}
