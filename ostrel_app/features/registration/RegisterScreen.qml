import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// The registration form (inside a public page frame). Shared by the /register page and the
// sign-in page's registration view; they differ only in `signInAction`.
ColumnLayout {
    id: root

    required property RegisterViewModel vm
    // Back to sign-in: the "Sign in" link and the verify dialog's button.
    property var signInAction: null
    // (type) for the external sign-in buttons.
    property var externalAction: type => root.vm.submitExternal(type)

    readonly property bool compact: AppLayout.isCompact(Window.width)
    readonly property bool showMatch: vm.password.length > 0 && vm.repeatPassword.length > 0

    function signIn() {
        if (typeof signInAction === "function")
            signInAction()
    }

    spacing: 16

    Component {
        id: verifyDialog
        RegisterVerifyEmailModal {}
    }

    Connections {
        target: root.vm
        function onRegistered() {
            Dialogs.showAppDialog(root, verifyDialog, {}).then(result => {
                if (result === true)
                    root.signIn()
            })
        }
    }

    Text {
        Layout.fillWidth: true
        text: qsTr("Register")
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.fontTitle
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    GridLayout {
        Layout.fillWidth: true
        columns: root.compact ? 1 : 2
        columnSpacing: 16
        rowSpacing: 16

        AppInput {
            objectName: "register.first_name_input"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            label: qsTr("First name")
            required: true
            placeholder: qsTr("Enter your first name")
            // The input method capitalises the first letter (no ImhNoAutoUppercase).
            inputMethodHints: Qt.ImhNoPredictiveText
            text: root.vm.firstName
            errorText: root.vm.firstNameError
            disabled: root.vm.loading
            onEdited: text => root.vm.setFirstName(text)
            onAccepted: lastName.field.forceActiveFocus()
        }
        AppInput {
            id: lastName
            objectName: "register.last_name_input"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            label: qsTr("Last name")
            required: true
            placeholder: qsTr("Enter your last name(s)")
            text: root.vm.lastName
            errorText: root.vm.lastNameError
            disabled: root.vm.loading
            onEdited: text => root.vm.setLastName(text)
            onAccepted: email.field.forceActiveFocus()
        }
        AppInput {
            id: email
            objectName: "register.email_input"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            label: qsTr("Email address")
            required: true
            placeholder: qsTr("Enter your email")
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            text: root.vm.email
            errorText: root.vm.emailError
            disabled: root.vm.loading
            onEdited: text => root.vm.setEmail(text)
        }
        BirthDateInput {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            label: qsTr("Date of birth")
            year: root.vm.birthYear
            month: root.vm.birthMonth
            day: root.vm.birthDay
            errorText: root.vm.birthDateError
            disabled: root.vm.loading
            typedAction: (d, m, y) => root.vm.setTypedBirthDate(d, m, y)
            pickedAction: (y, m, d) => root.vm.setBirthDate(y, m, d)
        }
        PasswordInput {
            objectName: "register.password_input"
            toggleObjectName: "register.password_toggle"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            label: qsTr("Password")
            required: true
            placeholder: qsTr("Enter your password")
            text: root.vm.password
            errorText: root.vm.passwordError
            disabled: root.vm.loading
            onEdited: text => root.vm.setPassword(text)
            onAccepted: repeatPassword.field.forceActiveFocus()
        }
        PasswordInput {
            id: repeatPassword
            objectName: "register.repeat_password_input"
            toggleObjectName: "register.repeat_password_toggle"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            label: qsTr("Repeat password")
            required: true
            placeholder: qsTr("Repeat the password")
            text: root.vm.repeatPassword
            // The match indicator says it already while it is shown.
            errorText: root.showMatch ? "" : root.vm.repeatPasswordError
            disabled: root.vm.loading
            onEdited: text => root.vm.setRepeatPassword(text)
            onAccepted: if (!root.vm.loading) root.vm.submit()
        }
    }

    PasswordStrengthBar {
        objectName: "register.password_strength"
        Layout.fillWidth: true
        visible: root.vm.password.length > 0
        password: root.vm.password
    }

    PasswordMatchIndicator {
        objectName: "register.repeat_password_match"
        Layout.fillWidth: true
        visible: root.showMatch
        matches: root.vm.passwordsMatch
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 4
        spacing: 10

        ConsentLine {
            key: "privacy"
            Layout.fillWidth: true
            checked: root.vm.privacyAccepted
            prefix: qsTr("I have read the ")
            linkText: qsTr("Privacy Policy")
            linkUrl: PublicLinks.privacyPolicy
            suffix: "."
            disabled: root.vm.loading
            toggleAction: accepted => root.vm.setConsent("privacy", accepted)
        }
        ConsentLine {
            key: "cookies"
            Layout.fillWidth: true
            checked: root.vm.cookiesAccepted
            prefix: qsTr("I have read and accept the ")
            linkText: qsTr("Cookie Policy")
            linkUrl: PublicLinks.cookiePolicy
            suffix: "."
            disabled: root.vm.loading
            toggleAction: accepted => root.vm.setConsent("cookies", accepted)
        }
        ConsentLine {
            key: "terms"
            Layout.fillWidth: true
            checked: root.vm.termsAccepted
            //: Before "Terms and Conditions" (plural in Spanish: "los").
            prefix: qsTr("I have read and accept the ", "terms")
            linkText: qsTr("Terms and Conditions")
            linkUrl: PublicLinks.termsAndConditions
            suffix: "."
            disabled: root.vm.loading
            toggleAction: accepted => root.vm.setConsent("terms", accepted)
        }
        ConsentLine {
            key: "age"
            Layout.fillWidth: true
            checked: root.vm.ageConfirmed
            prefix: qsTr("I confirm I am over 15 years old.")
            disabled: root.vm.loading
            toggleAction: accepted => root.vm.setConsent("age", accepted)
        }
        Text {
            objectName: "register.consent_error"
            Layout.fillWidth: true
            visible: root.vm.consentError.length > 0
            text: root.vm.consentError
            color: AppTheme.danger
            font.pixelSize: AppTheme.fontSmall
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    Text {
        Layout.fillWidth: true
        text: qsTr("* Required fields")
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.fontSmall
        wrapMode: Text.Wrap
    }

    AppButton {
        objectName: "register.submit_button"
        Layout.fillWidth: true
        variant: "submit"
        text: qsTr("Register")
        loading: root.vm.loading
        tapAction: () => root.vm.submit()
    }

    Flow {
        Layout.fillWidth: true
        Text {
            text: qsTr("Have an account? ")
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fontBody
        }
        AppLink {
            objectName: "register.login_link"
            text: qsTr("Sign in")
            tapAction: () => root.signIn()
        }
    }

    ExternalSignInRow {
        Layout.fillWidth: true
        idPrefix: "register"
        disabled: root.vm.loading
        compact: root.compact
        signInAction: root.externalAction
    }

    InlineSuccessBanner {
        objectName: "register.success_message"
        Layout.fillWidth: true
        visible: root.vm.successMessage.length > 0
        message: root.vm.successMessage
    }
}
