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

    ForgotPasswordViewModel {
        id: vm
    }

    ForgotPasswordScreen {
        Layout.fillWidth: true
        vm: vm
        signInAction: () => Navigation.go("/login")
        registerAction: () => Navigation.go("/register")
    }
}
