import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// /register: the registration form in the public frame; done, it leads to /login.
PublicPageFrame {
    id: root

    function goToSignIn() {
        vm.reset()
        Navigation.go("/login")
    }

    objectName: "register.page"
    frameLabel: qsTr("Register")
    errorText: vm.errorMessage
    contentMaxWidth: 688
    currentAction: "register"
    signInAction: () => root.goToSignIn()
    brandAction: () => root.goToSignIn()
    languageToggleAction: code => AppContext.toggleLanguage()

    RegisterViewModel {
        id: vm
        onRegistered: screen.showVerifyEmailDialog()
    }

    // Out of the content column: it only opens dialogs.
    AuthDialogLayer {
        parent: root
        host: vm.dialogs
    }

    RegisterScreen {
        id: screen
        Layout.fillWidth: true
        firstName: vm.firstName
        firstNameError: vm.firstNameError
        lastName: vm.lastName
        lastNameError: vm.lastNameError
        email: vm.email
        emailError: vm.emailError
        birthYear: vm.birthYear
        birthMonth: vm.birthMonth
        birthDay: vm.birthDay
        birthDateError: vm.birthDateError
        password: vm.password
        passwordError: vm.passwordError
        repeatPassword: vm.repeatPassword
        repeatPasswordError: vm.repeatPasswordError
        passwordsMatch: vm.passwordsMatch
        privacyAccepted: vm.privacyAccepted
        cookiesAccepted: vm.cookiesAccepted
        termsAccepted: vm.termsAccepted
        ageConfirmed: vm.ageConfirmed
        consentError: vm.consentError
        loading: vm.loading
        successMessage: vm.successMessage
        signInAction: () => root.goToSignIn()
        onFirstNameEdited: text => vm.setFirstName(text)
        onLastNameEdited: text => vm.setLastName(text)
        onEmailEdited: text => vm.setEmail(text)
        onBirthDateTyped: (day, month, year) => vm.setTypedBirthDate(day, month, year)
        onBirthDatePicked: (year, month, day) => vm.setBirthDate(year, month, day)
        onPasswordEdited: text => vm.setPassword(text)
        onRepeatPasswordEdited: text => vm.setRepeatPassword(text)
        onConsentToggled: (which, accepted) => vm.setConsent(which, accepted)
        onSubmitRequested: vm.submit()
        onExternalSignInRequested: type => vm.submitExternal(type)
    }
}
