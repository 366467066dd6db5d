import QtQuick
import QtQuick.Controls
import Ostrel.Ui
import Ostrel.App

// OstrelApp: the root view. Joins the router, theme, language and the busy overlay.
ApplicationWindow {
    id: root

    // The session state the router reads. The session manager replaces this stand-in.
    property alias session: sessionState
    property alias loadingOverlay: overlayState
    property alias router: appRouter
    // { name, email } of the signed-in user, or null.
    property var user: null

    function toggleLanguage(current: string) {
        Translations.language = current === "es" ? "en" : "es"
    }

    width: 1200
    height: 800
    minimumWidth: 320
    minimumHeight: 480
    visible: true
    title: "Solvane"
    color: AppTheme.scaffoldBackground

    Binding {
        target: AppTheme
        property: "textScale"
        value: AppPlatform.textScale
    }

    ManualAuthState {
        id: sessionState
        objectName: "app.session_state"
        phaseValue: 1
    }

    LoadingOverlayNotifier {
        id: overlayState
    }

    AppRouter {
        id: appRouter
        authState: sessionState
        Component.onCompleted: Navigation.router = appRouter
    }

    AppLoadingOverlay {
        anchors.fill: parent
        shown: overlayState.visible

        RouterView {
            id: routerView
            anchors.fill: parent
            router: appRouter
            shellProperties: ({
                languageToggleAction: code => root.toggleLanguage(code),
                signOutAction: () => sessionState.phaseValue = 1
            })
        }
    }

    Binding {
        target: routerView.currentItem
        property: "user"
        value: root.user
        when: appRouter.inShell && routerView.currentItem !== null
              && routerView.currentItem.objectName === "shell.root"
    }
}
