import QtQuick
import Ostrel.Ui

// Previous / Next / Finish of the answering screen: a filled button, optionally with an arrow.
AppButton {
    id: root

    required property bool allowed
    required property var action

    variant: "primary"
    disabled: !allowed
    tapAction: root.action
    Accessible.name: root.text
}
