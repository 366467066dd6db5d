import QtQuick
import Ostrel.Ui

// The language control: shows the current code and offers English and Spanish. Picking the
// language not shown now calls `toggleAction(currentCode)`.
AppDropdownChip {
    id: root

    required property string currentCode
    property var toggleAction: null

    implicitWidth: 92
    values: ["en", "es"]
    currentValue: currentCode
    labelFor: code => code === "en" ? qsTr("English") : qsTr("Spanish")
    triggerLabelFor: code => code.toUpperCase()
    leadingIcon: AppIcons.language
    menuWidth: 150
    onChosen: code => {
        if (code !== root.currentCode && typeof root.toggleAction === "function")
            root.toggleAction(root.currentCode)
    }
}
