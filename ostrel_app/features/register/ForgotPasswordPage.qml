import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// /forgot-password: the recovery form in the public frame; a new form on every visit.
PublicPageFrame {
    id: root

    objectName: "forgot_password.page"
    frameLabel: qsTr("Recover password form")
    errorText: vm.errorMessage
    signInAction: () => Navigation.go("/login")
    registerAction: () => Navigation.go("/register")
    brandAction: () => Navigation.go("/login")
    languageToggleAction: code => AppContext.toggleLanguage()

    ForgotPasswordViewModel {
        id: vm
        onLinkSent: screen.showLinkSentDialog()
    }

    ForgotPasswordScreen {
        id: screen
        Layout.fillWidth: true
        email: vm.email
        emailError: vm.emailError
        loading: vm.loading
        sent: vm.sent
        signInAction: () => Navigation.go("/login")
        registerAction: () => Navigation.go("/register")
        onEmailEdited: text => vm.setEmail(text)
        onSubmitRequested: vm.submit()
    }
}
