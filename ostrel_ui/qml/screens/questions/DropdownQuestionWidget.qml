import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// A drop-down over the option positions, shown by their texts; it opens below the chip and
// reports the chosen position. A stored choice that is not a position of the list shows the
// placeholder. Without options (the service offers them once an earlier question is
// answered) the chip is dimmed and ignores input.
QuestionCard {
    id: root

    required property var question

    readonly property int optionCount: question.options ? question.options.length : 0
    readonly property int selected: question.selectedIndex ?? -1

    signal chosen(int option)

    objectName: "question.dropdown"
    title: question.title ?? ""
    description: question.description ?? ""

    AppDropdownChip {
        // The kit derives "question.dropdown.trigger" and the items' identifiers from this.
        objectName: "question.dropdown"
        Layout.fillWidth: true
        Layout.maximumWidth: 560
        values: Array.from({ length: root.optionCount }, (_, i) => i)
        labelFor: position => (root.question.options[position] ?? {}).text ?? ""
        currentValue: root.selected >= 0 && root.selected < root.optionCount ? root.selected : undefined
        placeholder: root.optionCount === 0 ? qsTr("Answer the previous question first")
                                            : qsTr("Select an option")
        disabled: root.optionCount === 0
        menuMaxHeight: 280
        onChosen: position => root.chosen(position)
    }
}
