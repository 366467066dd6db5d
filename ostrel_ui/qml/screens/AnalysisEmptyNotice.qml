import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// Before the first analysis: what happens next, and the actions below (at most 480 wide).
ColumnLayout {
    id: root

    property Component actions: null

    objectName: "analysis.empty_notice"
    spacing: 12

    Text {
        Layout.fillWidth: true
        Layout.maximumWidth: 480
        Layout.alignment: Qt.AlignHCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("You need to run an analysis to record results")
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
        text: qsTr("An automatic analysis will run on the first day of each month. You can change the frequency after running the first analysis.")
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.fontBody
    }
    Loader {
        Layout.fillWidth: true
        Layout.maximumWidth: 480
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 4
        sourceComponent: root.actions
    }
}
