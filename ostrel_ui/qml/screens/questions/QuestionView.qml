import QtQuick
import Ostrel.Ui

// The current question of the answering screen, drawn by the control of its type. Controls
// keep no answer: every change is reported and the question comes back updated. A question
// with another id gets a fresh control (the input control's messages belong to one question).
Item {
    id: root

    // See the answering screen's view model for the shape: id, type, title, description,
    // options, selectedIndex, selectedIndexes, columns, matrix, optionValues, fields.
    required property var question
    property bool compact: false
    property string noticeText

    readonly property string identity: (question?.id ?? "") + "/" + (question?.type ?? "")

    signal singleChosen(int option)
    signal multipleChanged(var options)
    signal dropdownChosen(int option)
    signal matrixChanged(int row, int column)
    signal fieldEdited(int fieldNumber, string text)
    signal optionTextEdited(int option, string text)

    implicitHeight: loader.implicitHeight
    implicitWidth: loader.implicitWidth
    onIdentityChanged: {
        loader.active = false
        loader.active = true
    }

    Loader {
        id: loader
        width: root.width
        sourceComponent: {
            switch (root.question?.type) {
            case "single": return single
            case "multiple": return multiple
            case "dropdown": return dropdown
            case "matrix": return matrix
            case "input": return input
            }
            return null
        }
    }

    // qmllint disable unqualified
    Component {
        id: single
        SingleChoiceQuestionWidget {
            question: root.question
            noticeText: root.noticeText
            onChosen: option => root.singleChosen(option)
            onOptionTextEdited: (option, text) => root.optionTextEdited(option, text)
        }
    }
    Component {
        id: multiple
        MultipleChoiceQuestionWidget {
            question: root.question
            noticeText: root.noticeText
            onChanged: options => root.multipleChanged(options)
            onOptionTextEdited: (option, text) => root.optionTextEdited(option, text)
        }
    }
    Component {
        id: dropdown
        DropdownQuestionWidget {
            question: root.question
            noticeText: root.noticeText
            onChosen: option => root.dropdownChosen(option)
        }
    }
    Component {
        id: matrix
        MatrixQuestionWidget {
            question: root.question
            compact: root.compact
            noticeText: root.noticeText
            onChanged: (row, column) => root.matrixChanged(row, column)
        }
    }
    Component {
        id: input
        InputQuestionWidget {
            question: root.question
            noticeText: root.noticeText
            onFieldEdited: (fieldNumber, text) => root.fieldEdited(fieldNumber, text)
        }
    }
    // qmllint enable unqualified
}
