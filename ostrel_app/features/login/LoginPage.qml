import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// The sign-in page: e-mail and password (with the biometric shortcut), external providers,
// and links to password recovery and registration.
Rectangle {
    id: root

    readonly property bool compact: AppLayout.isCompact(width)

    function signInAction() {
        if (!vm.loading)
            vm.submit()
    }

    objectName: "login.root"
    color: AppTheme.surfaceMuted

    LoginViewModel {
        id: vm
    }

    AuthDialogLayer {
        host: vm.dialogs
    }

    Connections {
        target: vm
        // The biometric shortcut fills the fields from the stored pair.
        function onFormChanged() {
            if (emailInput.text !== vm.email)
                emailInput.text = vm.email
            if (passwordInput.text !== vm.password)
                passwordInput.text = vm.password
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        LoginTopBar {
            Layout.fillWidth: true
            languageCode: AppContext.languageCode
            languageToggleAction: code => AppContext.toggleLanguage()
            registerAction: () => Navigation.go("/register")
            signInAction: () => emailInput.field.forceActiveFocus()
        }

        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: Math.max(height, frame.implicitHeight + 64)
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Rectangle {
                id: frame

                width: Math.min(392 + 2 * padding, flick.width - 24)
                x: (flick.width - width) / 2
                y: Math.max(24, (flick.height - implicitHeight) / 2)
                implicitHeight: form.implicitHeight + 2 * padding
                readonly property int padding: root.compact ? 20 : 32
                radius: AppTheme.radiusLarge
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.border
                Accessible.role: Accessible.Form
                Accessible.name: qsTr("Sign in form")

                ColumnLayout {
                    id: form

                    x: frame.padding
                    y: frame.padding
                    width: frame.width - 2 * frame.padding
                    spacing: 16

                    AutoDismissBanners {
                        Layout.fillWidth: true
                        errorText: vm.errorMessage.length ? vm.errorMessage
                                   : vm.sessionExpired ? qsTr("Your session has expired. Please sign in again.")
                                   : ""
                    }

                    Text {
                        Layout.fillWidth: true
                        text: qsTr("Sign in")
                        color: AppTheme.textPrimary
                        font.pixelSize: AppTheme.fontTitle
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }

                    AppInput {
                        id: emailInput
                        objectName: "login.email_input"
                        Layout.fillWidth: true
                        label: qsTr("Email address")
                        placeholder: qsTr("Email")
                        required: true
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        errorText: vm.emailError
                        onEdited: text => vm.setEmail(text)
                        onAccepted: passwordInput.field.forceActiveFocus()
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        AppInput {
                            id: passwordInput
                            objectName: "login.password_input"
                            Layout.fillWidth: true
                            property bool revealed: false
                            label: qsTr("Password")
                            placeholder: qsTr("Password")
                            required: true
                            obscured: !revealed
                            errorText: vm.passwordError
                            onEdited: text => vm.setPassword(text)
                            onAccepted: root.signInAction()
                        }
                        AppIconButton {
                            objectName: "login.password_toggle"
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 24
                            iconSource: AppIcons.url(passwordInput.revealed ? "view-conceal" : "view-reveal")
                            label: passwordInput.revealed ? qsTr("Hide password") : qsTr("Show password")
                            tapAction: () => passwordInput.revealed = !passwordInput.revealed
                        }
                    }

                    RequiredFieldsNotice {
                        Layout.fillWidth: true
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        BiometricLoginButton {
                            configured: vm.biometricConfigured
                            tapAction: () => vm.signInWithBiometrics()
                        }
                        AppButton {
                            objectName: "login.submit_button"
                            Layout.fillWidth: true
                            text: qsTr("Sign in")
                            loading: vm.loading
                            tapAction: () => root.signInAction()
                        }
                    }

                    Flow {
                        Layout.fillWidth: true
                        Text {
                            text: qsTr("Forgot your password?") + " "
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.fontBody
                        }
                        AppLink {
                            objectName: "login.forgot_password_link"
                            text: qsTr("Reset")
                            tapAction: () => Navigation.go("/forgot-password")
                        }
                    }

                    Flow {
                        Layout.fillWidth: true
                        Text {
                            text: qsTr("Don't have an account? ")
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.fontBody
                        }
                        AppLink {
                            objectName: "login.register_link"
                            text: qsTr("Sign up")
                            tapAction: () => Navigation.go("/register")
                        }
                    }

                    ExternalLoginButtons {
                        Layout.fillWidth: true
                        compact: root.compact
                        disabled: vm.loading
                        startAction: wireName => vm.submitExternal(wireName)
                    }
                }
            }
        }
    }
}
