import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ostrel.Ui

// The frame of the pages a signed-out user sees (sign-in, registration, recovery, account
// verified): a top bar without navigation entries, the page's error banners above its
// content, the content centred at most `contentMaxWidth` wide, and the footer below.
Rectangle {
    id: root

    // What assistive technology calls the page ("Register", "Sign in form", ...).
    property string frameLabel
    // Shown as inline error banners that fade out after 4 s.
    property string errorText
    property real contentMaxWidth: 392
    // "signIn", "register" or "": the action of the page itself is not offered again.
    property string currentAction
    property var signInAction: null
    property var registerAction: null
    property var brandAction: null
    // (code of the language shown): the page switches the app language.
    property var languageToggleAction: null
    default property alias content: body.data

    readonly property bool compact: AppLayout.isCompact(width)
    // Narrow windows offer only one of the two actions: whichever leads away from here.
    readonly property bool showSignIn: currentAction !== "signIn"
    readonly property bool showRegister: currentAction !== "register"
                                         && (!compact || currentAction === "signIn")

    function run(action) {
        if (typeof action === "function")
            action()
    }

    color: AppTheme.scaffoldBackground
    Accessible.role: Accessible.Form
    Accessible.name: frameLabel

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "public_top_bar.root"
            Layout.fillWidth: true
            implicitHeight: 64
            color: AppTheme.chrome

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: root.compact ? 12 : 16
                anchors.rightMargin: root.compact ? 12 : 16
                spacing: root.compact ? 8 : 12

                AppBrandMark {
                    objectName: "public_top_bar.brand"
                    // The narrowest windows keep the room for the language and the action.
                    visible: root.width >= 400
                    tapAction: typeof root.brandAction === "function" ? root.brandAction : null
                }
                Item { Layout.fillWidth: true }
                AppLanguageDropdown {
                    objectName: "public_top_bar.language"
                    currentCode: Translations.language
                    toggleAction: code => {
                        if (typeof root.languageToggleAction === "function")
                            root.languageToggleAction(code)
                    }
                }
                AppButton {
                    objectName: "public_top_bar.sign_in_button"
                    visible: root.showSignIn
                    variant: "secondary"
                    Layout.minimumWidth: implicitWidth
                    text: qsTr("Sign in")
                    tapAction: typeof root.signInAction === "function" ? root.signInAction : null
                }
                AppButton {
                    objectName: "public_top_bar.register_button"
                    visible: root.showRegister
                    variant: "primary"
                    Layout.minimumWidth: implicitWidth
                    text: qsTr("Register")
                    tapAction: typeof root.registerAction === "function" ? root.registerAction : null
                }
            }
        }

        Flickable {
            id: scroller
            objectName: "public_page.scroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            // The body fills at least the viewport; the footer follows it.
            contentHeight: bodyArea.height + footer.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
                Accessible.name: qsTr("Scroll the page")
            }

            Item {
                id: bodyArea
                width: scroller.width
                height: Math.max(scroller.height, column.implicitHeight + 2 * column.y)

                ColumnLayout {
                    id: column
                    y: root.compact ? 24 : 40
                    width: Math.min(root.contentMaxWidth, bodyArea.width - (root.compact ? 32 : 48))
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 16

                    AutoDismissBanners {
                        Layout.fillWidth: true
                        errorText: root.errorText
                    }
                    ColumnLayout {
                        id: body
                        Layout.fillWidth: true
                        spacing: 0
                    }
                }
            }
            AppFooter {
                id: footer
                y: bodyArea.height
                width: scroller.width
            }
        }
    }
}
