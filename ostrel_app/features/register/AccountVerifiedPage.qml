import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// /account-verified: where the activation link of the registration e-mail lands.
PublicPageFrame {
    id: root

    objectName: "account_verified.page"
    frameLabel: qsTr("Account verified confirmation")
    signInAction: () => Navigation.go("/login")
    registerAction: () => Navigation.go("/register")
    brandAction: () => Navigation.go("/login")
    languageToggleAction: code => AppContext.toggleLanguage()

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 16

        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            source: AppIcons.success
            size: 48
            color: AppTheme.success
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Account verified")
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "account_verified.message"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Your account has been verified successfully. You can now sign in and start using the platform.")
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fontBody
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        AppButton {
            objectName: "account_verified.login_button"
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: qsTr("Sign in")
            tapAction: () => Navigation.go("/login")
        }
    }
}
