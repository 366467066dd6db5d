import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The password-recovery form and, once the link went out, its success body (cross-faded).
// A pure view: the page passes the form's state in and handles its signals.
Item {
    id: root

    required property string email
    required property string emailError
    required property bool loading
    required property bool sent
    property var signInAction: null
    property var registerAction: null

    signal emailEdited(string text)
    signal submitRequested()

    function run(action: var) {
        if (typeof action === "function")
            action()
    }

    // The confirmation that the link went out; back to sign-in when it closes.
    function showLinkSentDialog() {
        Dialogs.showAppDialog(root, messageDialog, {}).then(() => root.run(root.signInAction))
    }

    implicitHeight: Math.max(form.opacity > 0 ? form.implicitHeight : 0,
                             success.opacity > 0 ? success.implicitHeight : 0)

    Component {
        id: messageDialog
        ForgotPasswordMessageModal {}
    }

    ColumnLayout {
        id: form
        width: root.width
        spacing: 16
        opacity: root.sent ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }

        Text {
            Layout.fillWidth: true
            text: qsTr("Recover password")
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Enter your email and we'll send you a link to reset your password.")
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fontBody
            wrapMode: Text.Wrap
        }
        AppInput {
            objectName: "forgot_password.email_input"
            Layout.fillWidth: true
            label: qsTr("Email address")
            required: true
            placeholder: qsTr("Email")
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            text: root.email
            errorText: root.emailError
            disabled: root.loading
            onEdited: text => root.emailEdited(text)
            onAccepted: if (!root.loading) root.submitRequested()
        }
        AppButton {
            objectName: "forgot_password.submit_button"
            Layout.fillWidth: true
            variant: "submit"
            //: The action that sends the reset link.
            text: qsTr("Reset")
            loading: root.loading
            tapAction: () => root.submitRequested()
        }
        AppLink {
            objectName: root.sent ? "" : "forgot_password.back_to_login_link"
            text: qsTr("Back to sign in")
            tapAction: () => root.run(root.signInAction)
        }
        Flow {
            Layout.fillWidth: true
            Text {
                text: qsTr("Don't have an account? ")
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.fontBody
            }
            AppLink {
                objectName: "forgot_password.register_link"
                text: qsTr("Sign up")
                tapAction: () => root.run(root.registerAction)
            }
        }
    }

    ColumnLayout {
        id: success
        width: root.width
        spacing: 16
        opacity: root.sent ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }

        Text {
            Layout.fillWidth: true
            text: qsTr("Recover password")
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
        InlineSuccessBanner {
            objectName: "forgot_password.success_message"
            Layout.fillWidth: true
            message: qsTr("If the email exists in our system, you'll receive a link shortly.")
        }
        AppLink {
            objectName: root.sent ? "forgot_password.back_to_login_link" : ""
            text: qsTr("Back to sign in")
            tapAction: () => root.run(root.signInAction)
        }
    }
}
