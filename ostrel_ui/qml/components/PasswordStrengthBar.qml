import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// Strength of a new password: four segments filled by the number of satisfied rules, the
// strength label and the rules checklist (two columns when they fit, else one in rule order).
ColumnLayout {
    id: root

    property string password

    readonly property int score: PasswordRules.score(password)
    readonly property string strength: PasswordRules.strength(password)
    readonly property var checklist: PasswordRules.checklist(password)
    readonly property var labels: ({
        "veryWeak": qsTr("Very weak"),
        "weak": qsTr("Weak"),
        "medium": qsTr("Improvable"),
        "strong": qsTr("Strong")
    })
    readonly property var colours: ({
        "veryWeak": "#ff4e50",
        "weak": "#ffa533",
        "medium": "#14ad9e",
        "strong": "#2949a0"
    })
    readonly property string strengthLabel: labels[strength]
    readonly property color strengthColour: colours[strength]
    // Rule texts in checklist order: length, upper case, number, special.
    readonly property var ruleTexts: [
        qsTr("At least 8 characters"),
        qsTr("Requires an uppercase letter"),
        qsTr("Requires a number"),
        qsTr("Requires a special character")
    ]
    readonly property real widestRule: Math.max(...ruleTexts.map(t => metrics.advanceWidth(t)))
    // Two columns need two rules (mark, gap, text) and a gutter side by side.
    readonly property bool twoColumns: width >= 2 * (widestRule + 22) + 16

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: strengthLabel

    FontMetrics {
        id: metrics
        font.pixelSize: AppTheme.fontSmall
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6

        Repeater {
            model: 4
            // qmllint disable unqualified
            delegate: Rectangle {
                required property int index
                objectName: root.objectName + ".segment." + index
                Layout.fillWidth: true
                implicitHeight: 6
                radius: 3
                color: index < root.score ? root.strengthColour : "#c1f5f0"
                Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.OutCubic } }
            }
            // qmllint enable unqualified
        }
    }

    Text {
        objectName: root.objectName + ".label"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignRight
        text: root.strengthLabel
        textFormat: Text.PlainText
        color: root.strengthColour
        font.pixelSize: AppTheme.fontSmall
        font.weight: Font.DemiBold
        Accessible.ignored: true
    }

    GridLayout {
        Layout.fillWidth: true
        columns: root.twoColumns ? 2 : 1
        // Two columns read down: length and number, then upper case and special.
        flow: root.twoColumns ? GridLayout.TopToBottom : GridLayout.LeftToRight
        rows: root.twoColumns ? 2 : 4
        columnSpacing: 16
        rowSpacing: 4

        Repeater {
            model: root.twoColumns ? [0, 2, 1, 3] : [0, 1, 2, 3]
            // qmllint disable unqualified
            delegate: RowLayout {
                id: rule
                required property int modelData
                readonly property bool met: root.checklist[modelData] === true

                objectName: root.objectName + ".rule." + modelData
                Layout.fillWidth: true
                spacing: 6
                Accessible.role: Accessible.StaticText
                Accessible.name: ruleText.text + ": " + (met ? qsTr("met") : qsTr("not met"))

                AppIcon {
                    source: rule.met ? AppIcons.check : AppIcons.close
                    size: 14
                    color: rule.met ? AppTheme.success : AppTheme.textMuted
                }
                Text {
                    id: ruleText
                    Layout.fillWidth: true
                    text: root.ruleTexts[rule.modelData]
                    textFormat: Text.PlainText
                    color: rule.met ? AppTheme.textPrimary : AppTheme.textSecondary
                    font.pixelSize: AppTheme.fontSmall
                    wrapMode: Text.Wrap
                    Accessible.ignored: true
                }
            }
            // qmllint enable unqualified
        }
    }
}
