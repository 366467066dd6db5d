import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The reset link is on its way; "Accept" closes.
AppModal {
    id: root

    objectName: "forgot_password_message.modal"
    title: qsTr("Send link")
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => root.finish(false)

    Text {
        Layout.fillWidth: true
        text: qsTr("An email has been sent to the address provided with the link to reset the password.")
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
        objectName: "forgot_password_message.accept_button"
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: qsTr("Accept")
        tapAction: () => root.finish(true)
    }
}
