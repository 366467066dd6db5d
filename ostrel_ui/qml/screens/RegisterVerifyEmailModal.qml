import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// After a registration: the activation link is on its way. "Sign in" finishes with true.
AppModal {
    id: root

    objectName: "register_verify.modal"
    title: qsTr("Verify your account")
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => root.finish(false)

    Text {
        Layout.fillWidth: true
        text: qsTr("Almost there!")
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.fontLarge
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }
    Text {
        Layout.fillWidth: true
        text: qsTr("We've sent an activation link to your email. Open it to finish activating your account.")
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.fontBody
        wrapMode: Text.Wrap
    }
    Text {
        Layout.fillWidth: true
        text: qsTr("Didn't receive the email? Check your spam folder or request it again.")
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.fontBody
        wrapMode: Text.Wrap
    }
    AppButton {
        objectName: "register_verify.login_button"
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: qsTr("Sign in")
        tapAction: () => root.finish(true)
    }
}
