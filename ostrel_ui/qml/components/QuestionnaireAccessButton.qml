import QtQuick
import Ostrel.Ui

// "Open": the primary button of a questionnaire or module card. Without access it has no action,
// so it is shown disabled, with the forbidden cursor, and announced as not enabled.
AppButton {
    id: root

    required property bool accessEnabled
    property var openAction: null

    text: qsTr("Open")
    variant: "primary"
    tapAction: accessEnabled ? openAction : null
}
