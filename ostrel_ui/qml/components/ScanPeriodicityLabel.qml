import QtQuick
import Ostrel.Ui

// "Periodicity: {label}" on one line, the label in semibold: the frequency of the schedule that
// runs next, shown beside the analysis list.
Row {
    id: root

    required property string label
    property color color: AppTheme.textPrimary

    readonly property string template: qsTr("Periodicity: %1")
    readonly property int slot: template.indexOf("%1")

    objectName: "scan_actions.periodicity_label"
    Accessible.role: Accessible.StaticText
    Accessible.name: template.arg(label)

    Text {
        text: root.slot >= 0 ? root.template.slice(0, root.slot) : root.template + " "
        textFormat: Text.PlainText
        color: root.color
        font.pixelSize: 14
        Accessible.ignored: true
    }
    Text {
        text: root.label
        textFormat: Text.PlainText
        color: root.color
        font.pixelSize: 14
        font.weight: Font.DemiBold
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    Text {
        visible: text.length > 0
        text: root.slot >= 0 ? root.template.slice(root.slot + 2) : ""
        textFormat: Text.PlainText
        color: root.color
        font.pixelSize: 14
        Accessible.ignored: true
    }
}
