import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// The router's page for a location it does not know.
Rectangle {
    id: root

    required property AppRouter router

    color: AppTheme.scaffoldBackground

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 16

        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Page not found")
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.router.location
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fontBody
        }
        AppButton {
            objectName: "not_found.home_button"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Go to the start page")
            tapAction: () => root.router.go("/")
        }
    }
}
