import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// The frame of every signed-in page: top bar, the current tab's stack (each tab keeps its own)
// with the footer below it, and the bottom bar.
Rectangle {
    id: root

    required property AppRouter router
    readonly property sessionUser user: AppContext.user

    readonly property var entries: [
        { id: "questionnaires", label: qsTr("Questionnaires"), icon: AppIcons.questionnaires, activeIcon: AppIcons.questionnaires, path: "/questionnaires" },
        { id: "rewards", label: qsTr("Rewards"), icon: AppIcons.rewards, activeIcon: AppIcons.rewards, path: "/rewards" },
        { id: "analyze", label: qsTr("Analysis"), icon: AppIcons.analysis, activeIcon: AppIcons.analysis, path: "/" },
        { id: "my_device", label: qsTr("About"), icon: AppIcons.device, activeIcon: AppIcons.device, path: "/settings" }
    ]

    function openEntry(id: string) {
        const entry = entries.find(e => e.id === id)
        if (!entry)
            return
        // "About" is a plain navigation; the other tabs revalidate when tapped again.
        if (id === "my_device")
            router.go(entry.path)
        else
            router.goTab(entry.path)
    }

    objectName: "shell.root"
    color: AppTheme.scaffoldBackground

    ShellViewModel {
        id: vm
        onWindowShownAgain: root.router.requestRevalidation()
    }

    // The one-time biometric offer after the first password sign-in.
    BiometricOfferHost {
        anchors.fill: parent
    }

    Connections {
        target: root.Window.window
        function onVisibilityChanged(visibility: int) { vm.windowVisibilityChanged(visibility) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AppTopBar {
            Layout.fillWidth: true
            entries: root.entries
            activeId: root.router.activeEntry
            hasProfile: root.user.signedIn
            userName: root.user.name
            userEmail: root.user.email
            languageCode: AppContext.languageCode
            entryAction: id => root.openEntry(id)
            brandAction: () => root.router.go("/questionnaires")
            languageToggleAction: code => AppContext.toggleLanguage()
            profileAction: () => root.router.push("/profile")
            signOutAction: () => AppContext.signOut()
        }

        ScrollingFooter {
            Layout.fillWidth: true
            Layout.fillHeight: true

            StackLayout {
                anchors.fill: parent
                currentIndex: Math.max(0, root.router.currentTab)

                Repeater {
                    model: 4
                    // qmllint disable unqualified
                    delegate: TabStack {
                        required property int index
                        objectName: "shell.tab." + index
                        router: root.router
                        tab: index
                    }
                    // qmllint enable unqualified
                }
            }
        }

        AppBottomBar {
            Layout.fillWidth: true
        }
    }
}
