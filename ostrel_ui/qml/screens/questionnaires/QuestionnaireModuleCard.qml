import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// One module of a wave: title, state (and the modified-questions warning while it is open),
// then progress and "Open" (enabled as the list's access rule decided). The border takes the
// state colour.
Rectangle {
    id: root

    // {id, title, answered, total, state, accessEnabled, modifiedWarning}
    required property var module
    property string tourKey

    signal openRequested()

    readonly property var stateTexts: ({
        "excluded": qsTr("Excluded"),
        "completed": qsTr("Completed"),
        "pending": qsTr("Not completed")
    })
    readonly property var stateColours: ({
        "excluded": "#4C4C4C",
        "completed": "#3DE1D0",
        "pending": "#FFA533"
    })
    readonly property color stateColour: stateColours[module.state] || stateColours.pending

    objectName: "questionnaire_modules.card." + module.id
    implicitWidth: 336
    implicitHeight: column.implicitHeight + 32
    radius: AppTheme.radiusLarge
    color: AppTheme.surface
    border.width: 2
    border.color: stateColour
    Accessible.role: Accessible.Grouping
    Accessible.name: module.title

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                objectName: root.objectName + ".title"
                Layout.fillWidth: true
                text: root.module.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: AppTheme.fontLarge
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            Row {
                spacing: 6
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: root.stateColour
                }
                Text {
                    objectName: root.objectName + ".status"
                    text: root.stateTexts[root.module.state] || ""
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.DemiBold
                    color: AppTheme.textSecondary
                }
            }
            ModifiedQuestionsWarningBadge {
                objectName: "questionnaire_modules.modified_warning." + root.module.id
                visible: root.module.modifiedWarning
            }
        }

        Item {
            Layout.fillHeight: true
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            QuestionnaireProgressPill {
                objectName: "questionnaire_modules.progress." + root.module.id
                done: root.module.answered
                total: root.module.total
            }
            Item {
                Layout.fillWidth: true
            }
            QuestionnaireAccessButton {
                objectName: "questionnaire_modules.access_button." + root.module.id
                accessEnabled: root.module.accessEnabled
                openAction: () => root.openRequested()
            }
        }
    }
}
