import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// Analyses wait until every active module is answered: a centred block at most 480 wide.
ColumnLayout {
    id: root

    property var questionnairesAction: null

    objectName: "survey_pending.notice"
    spacing: 12
    Accessible.role: Accessible.AlertMessage
    Accessible.name: heading.text

    Text {
        id: heading
        Layout.fillWidth: true
        Layout.maximumWidth: 480
        Layout.alignment: Qt.AlignHCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("You still have modules to complete")
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.fontLarge
        font.weight: Font.Bold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        Layout.fillWidth: true
        Layout.maximumWidth: 480
        Layout.alignment: Qt.AlignHCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("To run the device analysis you first need to answer all the active modules. If you've already completed them and still see this message, contact support from our website and we'll help you.")
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.fontBody
    }
    Text {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("Thanks for taking part!")
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.fontBody
        font.weight: Font.DemiBold
    }
    AppButton {
        objectName: "survey_pending.go_to_questionnaires_button"
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Go to questionnaires")
        tapAction: root.questionnairesAction
    }
}
