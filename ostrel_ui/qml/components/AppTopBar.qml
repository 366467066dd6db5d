import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The shell's top bar: brand mark, navigation entries, language control and profile card.
// When the entries do not fit (AppLayout.topBarNeedsCompact) they fold into the drawer.
Rectangle {
    id: root

    // [{ id, label, icon, activeIcon }]
    property var entries: []
    property string activeId
    property bool hasProfile: false
    property string userName
    property string userEmail
    required property string languageCode
    property real topInset: 0
    property bool compact: AppLayout.topBarNeedsCompact(width, entries.map(e => e.label))

    property var entryAction: null
    property var brandAction: null
    property var languageToggleAction: null
    property var profileAction: null
    property var signOutAction: null

    // The sign-out entry asks first; `signOutAction` runs only after "Yes".
    function confirmSignOut() {
        Dialogs.showLogoutConfirmDialog(root).then(confirmed => {
            if (confirmed && typeof root.signOutAction === "function")
                root.signOutAction()
        })
    }

    function run(action, arg) {
        if (typeof action === "function")
            action(arg)
    }

    objectName: "top_bar.root"
    implicitHeight: 64 + topInset
    color: AppTheme.chrome

    RowLayout {
        anchors.fill: parent
        anchors.topMargin: root.topInset
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        AppBrandMark {
            objectName: "top_bar.brand"
            tapAction: () => root.run(root.brandAction)
        }

        Item { Layout.fillWidth: true; visible: root.compact }

        RowLayout {
            Layout.fillWidth: true
            visible: !root.compact
            spacing: 4
            Item { Layout.fillWidth: true }
            Repeater {
                model: root.compact ? [] : root.entries
                // qmllint disable unqualified
                delegate: AppNavEntry {
                    required property var modelData
                    objectName: "top_bar.nav." + modelData.id
                    label: modelData.label
                    active: root.activeId === modelData.id
                    iconSource: active ? modelData.activeIcon : modelData.icon
                    tapAction: () => root.run(root.entryAction, modelData.id)
                }
                // qmllint enable unqualified
            }
            Item { Layout.fillWidth: true }
        }

        AppLanguageDropdown {
            objectName: "top_bar.language"
            currentCode: root.languageCode
            toggleAction: code => root.run(root.languageToggleAction, code)
        }

        AppProfileCard {
            visible: root.hasProfile && !root.compact
            userName: root.userName
            userEmail: root.userEmail
            profileAction: () => root.run(root.profileAction)
            signOutAction: () => root.confirmSignOut()
        }

        AppIconButton {
            objectName: "top_bar.menu_button"
            visible: root.compact
            iconSource: AppIcons.menu
            iconColor: AppTheme.chromeText
            label: qsTr("Open menu")
            tapAction: () => drawer.open()
        }
    }

    MobileDrawer {
        id: drawer
        entries: root.entries
        activeId: root.activeId
        hasProfile: root.hasProfile
        userName: root.userName
        userEmail: root.userEmail
        entryAction: id => root.run(root.entryAction, id)
        profileAction: () => root.run(root.profileAction)
        signOutAction: () => root.confirmSignOut()
    }
}
