import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// One option of a choice question: the tappable row and, while the option is chosen and asks
// for a value, its free-text field.
ColumnLayout {
    id: root

    // "question.single_choice.option.{i}" or the multiple-choice form.
    required property string identifier
    // {text, hasInput, kind}
    required property var option
    required property bool selected
    required property bool multiple
    // The stored free text of this option ("" for none).
    required property string value

    signal tapped()
    signal freeTextEdited(string text)

    spacing: 4

    AppChoiceTarget {
        objectName: root.identifier
        Layout.fillWidth: true
        label: root.option.text ?? ""
        checked: root.selected
        multiple: root.multiple
        onClicked: root.tapped()
    }

    Loader {
        Layout.fillWidth: true
        Layout.leftMargin: 42
        Layout.bottomMargin: 6
        active: root.selected && root.option.hasInput === true
        visible: active
        // qmllint disable unqualified
        sourceComponent: Component {
            ChoiceOptionTextField {
                objectName: root.identifier + ".text"
                label: root.option.text ?? ""
                kind: root.option.kind ?? "text"
                value: root.value
                onOptionTextEdited: text => root.freeTextEdited(text)
            }
        }
        // qmllint enable unqualified
    }
}
