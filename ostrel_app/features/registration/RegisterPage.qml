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

    RegisterViewModel {
        id: vm
    }

    RegisterScreen {
        Layout.fillWidth: true
        vm: vm
        signInAction: () => root.goToSignIn()
    }
}
