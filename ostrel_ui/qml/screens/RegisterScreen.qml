import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The registration form (inside a public page frame). A pure view: the page passes the form's
// state in and turns the signals into intents.
ColumnLayout {
    id: root

    required property string firstName
    required property string firstNameError
    required property string lastName
    required property string lastNameError
    required property string email
    required property string emailError
    required property int birthYear
    required property int birthMonth
    required property int birthDay
    required property string birthDateError
    required property string password
    required property string passwordError
    required property string repeatPassword
    required property string repeatPasswordError
    required property bool passwordsMatch
    required property bool privacyAccepted
    required property bool cookiesAccepted
    required property bool termsAccepted
    required property bool ageConfirmed
    required property string consentError
    required property bool loading
    required property string successMessage
    // Back to sign-in: the "Sign in" link and the verify dialog's button.
    property var signInAction: null

    readonly property bool compact: AppLayout.isCompact(Window.width)
    readonly property bool showMatch: root.password.length > 0 && root.repeatPassword.length > 0

    signal firstNameEdited(string text)
    signal lastNameEdited(string text)
    signal emailEdited(string text)
    signal birthDateTyped(string day, string month, string year)
    signal birthDatePicked(int year, int month, int day)
    signal passwordEdited(string text)
    signal repeatPasswordEdited(string text)
    signal consentToggled(string which, bool accepted)
    signal submitRequested()
    signal externalSignInRequested(string type)

    function signIn() {
        if (typeof signInAction === "function")
            signInAction() // qmllint disable type
    }

    // Asks the new user to verify the e-mail; its button leads back to sign-in.
    function showVerifyEmailDialog() {
        Dialogs.showAppDialog(root, verifyDialog, {}).then(result => {
            if (result === true)
                root.signIn()
        })
    }

    spacing: 16

    Component {
        id: verifyDialog
        RegisterVerifyEmailModal {}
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
            text: root.firstName
            errorText: root.firstNameError
            disabled: root.loading
            onEdited: text => root.firstNameEdited(text)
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
            text: root.lastName
            errorText: root.lastNameError
            disabled: root.loading
            onEdited: text => root.lastNameEdited(text)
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
            text: root.email
            errorText: root.emailError
            disabled: root.loading
            onEdited: text => root.emailEdited(text)
        }
        BirthDateInput {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            label: qsTr("Date of birth")
            year: root.birthYear
            month: root.birthMonth
            day: root.birthDay
            errorText: root.birthDateError
            disabled: root.loading
            typedAction: (d, m, y) => root.birthDateTyped(d, m, y)
            pickedAction: (y, m, d) => root.birthDatePicked(y, m, d)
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
            text: root.password
            errorText: root.passwordError
            disabled: root.loading
            onEdited: text => root.passwordEdited(text)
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
            text: root.repeatPassword
            // The match indicator says it already while it is shown.
            errorText: root.showMatch ? "" : root.repeatPasswordError
            disabled: root.loading
            onEdited: text => root.repeatPasswordEdited(text)
            onAccepted: if (!root.loading) root.submitRequested()
        }
    }

    PasswordStrengthBar {
        objectName: "register.password_strength"
        Layout.fillWidth: true
        visible: root.password.length > 0
        password: root.password
    }

    PasswordMatchIndicator {
        objectName: "register.repeat_password_match"
        Layout.fillWidth: true
        visible: root.showMatch
        matches: root.passwordsMatch
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 4
        spacing: 10

        ConsentLine {
            key: "privacy"
            Layout.fillWidth: true
            checked: root.privacyAccepted
            prefix: qsTr("I have read the ")
            linkText: qsTr("Privacy Policy")
            linkUrl: PublicLinks.privacyPolicy
            suffix: "."
            disabled: root.loading
            toggleAction: accepted => root.consentToggled("privacy", accepted)
        }
        ConsentLine {
            key: "cookies"
            Layout.fillWidth: true
            checked: root.cookiesAccepted
            prefix: qsTr("I have read and accept the ")
            linkText: qsTr("Cookie Policy")
            linkUrl: PublicLinks.cookiePolicy
            suffix: "."
            disabled: root.loading
            toggleAction: accepted => root.consentToggled("cookies", accepted)
        }
        ConsentLine {
            key: "terms"
            Layout.fillWidth: true
            checked: root.termsAccepted
            //: Before "Terms and Conditions" (plural in Spanish: "los").
            prefix: qsTr("I have read and accept the ", "terms")
            linkText: qsTr("Terms and Conditions")
            linkUrl: PublicLinks.termsAndConditions
            suffix: "."
            disabled: root.loading
            toggleAction: accepted => root.consentToggled("terms", accepted)
        }
        ConsentLine {
            key: "age"
            Layout.fillWidth: true
            checked: root.ageConfirmed
            prefix: qsTr("I confirm I am over 15 years old.")
            disabled: root.loading
            toggleAction: accepted => root.consentToggled("age", accepted)
        }
        Text {
            objectName: "register.consent_error"
            Layout.fillWidth: true
            visible: root.consentError.length > 0
            text: root.consentError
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
        loading: root.loading
        tapAction: () => root.submitRequested()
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
        disabled: root.loading
        compact: root.compact
        signInAction: type => root.externalSignInRequested(type)
    }

    InlineSuccessBanner {
        objectName: "register.success_message"
        Layout.fillWidth: true
        visible: root.successMessage.length > 0
        message: root.successMessage
    }
}
