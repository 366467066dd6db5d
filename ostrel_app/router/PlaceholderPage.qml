import QtQuick
import Ostrel.Ui

// Stands in for a page whose feature is not built into the app yet: its header only.
Item {
    id: root

    required property string pageName

    readonly property var titles: ({
        "LoginPage": qsTr("Sign in"),
        "ForgotPasswordPage": qsTr("Recover password"),
        "RegisterPage": qsTr("Create account"),
        "AccountVerifiedPage": qsTr("Account verified"),
        "RewardsPage": qsTr("Rewards"),
        "DashboardPage": qsTr("Analysis"),
        "ScanDetailPage": qsTr("Scan"),
        "ProfilePage": qsTr("Profile"),
        "QuestionnairesPage": qsTr("Questionnaires"),
        "QuestionnaireDetailsPage": qsTr("Questionnaire"),
        "ModuleDetailsPage": qsTr("Module"),
        "SettingsPage": qsTr("About")
    })

    PageHeader {
        objectName: "placeholder.header"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        title: root.titles[root.pageName] || root.pageName
    }
}
