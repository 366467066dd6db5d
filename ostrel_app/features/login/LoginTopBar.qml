import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The top bar of the signed-out pages: brand, language and the register / sign-in actions.
Rectangle {
    id: root

    required property string languageCode
    property var languageToggleAction: null
    property var registerAction: null
    property var signInAction: null
    property var brandAction: null
    // Narrow windows keep the sign-in action out of the bar: the form is right below.
    readonly property bool compact: AppLayout.isCompact(width)

    objectName: "login.top_bar"
    implicitHeight: 64
    color: AppTheme.chrome

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8

        AppBrandMark {
            objectName: "login.top_bar.brand"
            tapAction: root.brandAction
        }
        Item { Layout.fillWidth: true }
        AppLanguageDropdown {
            objectName: "login.top_bar.language"
            currentCode: root.languageCode
            toggleAction: root.languageToggleAction
        }
        AppButton {
            objectName: "login.top_bar.register"
            variant: "secondary"
            text: qsTr("Sign up")
            tapAction: root.registerAction
        }
        AppButton {
            objectName: "login.top_bar.sign_in"
            visible: !root.compact
            text: qsTr("Sign in")
            tapAction: root.signInAction
        }
    }
}
