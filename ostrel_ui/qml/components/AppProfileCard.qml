import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Ostrel.Ui

// The signed-in user's name and e-mail; opens a menu with "My profile" and "Sign out".
T.AbstractButton {
    id: root

    required property string userName
    required property string userEmail
    property var profileAction: null
    property var signOutAction: null

    objectName: "top_bar.profile_card"
    implicitWidth: 240
    implicitHeight: 44
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: userName + ", " + userEmail
    // Qt Quick buttons ignore the accessibility press action: forward it.
    Accessible.onPressAction: if (root.enabled) root.clicked()
    onClicked: menu.open()

    background: Rectangle {
        radius: AppTheme.radius
        color: root.hovered || menu.opened ? AppTheme.chromeRaised : "transparent"
        border.width: root.visualFocus ? 2 : 1
        border.color: root.visualFocus ? AppTheme.focusRing : Qt.rgba(1, 1, 1, 0.12)
    }

    contentItem: RowLayout {
        spacing: 10
        Rectangle {
            Layout.leftMargin: 8
            width: 30
            height: 30
            radius: 15
            color: AppTheme.accent
            AppIcon {
                anchors.centerIn: parent
                source: AppIcons.user
                size: 16
                color: "#ffffff"
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Text {
                Layout.fillWidth: true
                text: root.userName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.chromeText
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Text {
                Layout.fillWidth: true
                text: root.userEmail
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.chromeTextMuted
                font.pixelSize: 12
            }
        }
        AppIcon {
            Layout.rightMargin: 8
            source: menu.opened ? AppIcons.chevronUp : AppIcons.chevronDown
            size: 12
            color: AppTheme.chromeTextMuted
        }
    }

    AppSelectMenu {
        id: menu
        objectName: "top_bar.profile_menu"
        anchorItem: root

        contentItem: ColumnLayout {
            spacing: 2
            AppMenuItem {
                objectName: "top_bar.profile_menu.profile"
                Layout.fillWidth: true
                text: qsTr("My profile")
                iconSource: AppIcons.user
                tapAction: () => { menu.close(); if (typeof root.profileAction === "function") root.profileAction() }
            }
            AppMenuItem {
                objectName: "top_bar.profile_menu.sign_out"
                Layout.fillWidth: true
                text: qsTr("Sign out")
                iconSource: AppIcons.signOut
                tapAction: () => { menu.close(); if (typeof root.signOutAction === "function") root.signOutAction() }
            }
        }
    }
}
