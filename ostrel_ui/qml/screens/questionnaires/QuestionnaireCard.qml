import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// One wave: title, status (and the modified-questions warning while it is pending), its dates,
// then progress, reward and "Open" (only a pending wave opens). The border takes the status
// colour.
Rectangle {
    id: root

    // {id, title, startDate, endDate, answered, total, status, openable, rewardEarned,
    // modifiedWarning}
    required property var wave
    property string tourKey

    signal openRequested()

    readonly property var statusTexts: ({
        "pending": qsTr("Not completed"),
        "completed": qsTr("Completed"),
        "expired": qsTr("Expired"),
        "notApplicable": qsTr("Not applicable")
    })
    readonly property var statusColours: ({
        "pending": "#FFA533",
        "completed": "#3DE1D0",
        "expired": "#4C4C4C",
        "notApplicable": "#FF4E50"
    })
    readonly property color statusColour: statusColours[wave.status] || statusColours.pending

    objectName: "questionnaires.card." + wave.id
    implicitWidth: 400
    implicitHeight: column.implicitHeight + 28
    radius: AppTheme.radiusLarge
    color: AppTheme.surface
    border.width: 2
    border.color: statusColour
    Accessible.role: Accessible.Grouping
    Accessible.name: wave.title

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                objectName: root.objectName + ".title"
                Layout.fillWidth: true
                text: root.wave.title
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
                    color: root.statusColour
                }
                Text {
                    objectName: root.objectName + ".status"
                    text: root.statusTexts[root.wave.status] || ""
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.DemiBold
                    color: AppTheme.textSecondary
                }
            }
            ModifiedQuestionsWarningBadge {
                objectName: "questionnaires.modified_warning." + root.wave.id
                visible: root.wave.modifiedWarning
            }
        }

        Flow {
            // Takes the height left, so the last row sits at the bottom of a fixed-size card.
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 16

            Row {
                spacing: 4
                Text {
                    text: qsTr("Active from:")
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Text {
                    objectName: root.objectName + ".start_date"
                    text: root.wave.startDate
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
            }
            Row {
                spacing: 4
                Text {
                    text: qsTr("Until:")
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Text {
                    objectName: root.objectName + ".end_date"
                    text: root.wave.endDate
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            QuestionnaireProgressPill {
                objectName: "questionnaires.progress." + root.wave.id
                done: root.wave.answered
                total: root.wave.total
            }
            RewardBadge {
                objectName: "questionnaires.reward." + root.wave.id
                pending: !root.wave.rewardEarned
            }
            Item {
                Layout.fillWidth: true
            }
            QuestionnaireAccessButton {
                objectName: "questionnaires.access_button." + root.wave.id
                accessEnabled: root.wave.openable
                openAction: () => root.openRequested()
            }
        }
    }
}
