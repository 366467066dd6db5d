import QtQuick
import QtQuick.Controls
import Ostrel.Ui
import Ostrel.App

// OstrelApp: the root view. Joins the router, theme, language and the busy overlay.
ApplicationWindow {
    id: root

    // From the provider container; without one (previews, QML tests) the root view makes its
    // own stand-ins below.
    readonly property AppRouter router: services.router ? services.router : local.router
    readonly property QtObject session: services.session ? services.session : local.session
    readonly property LoadingOverlayNotifier loadingOverlay:
        services.loadingOverlay ? services.loadingOverlay : local.loadingOverlay
    // { name, email } of the signed-in user, or null.
    property var user: services.router ? services.user : null

    function toggleLanguage(current: string) {
        if (services.router)
            language.toggleLanguage()
        else
            Translations.language = current === "es" ? "en" : "es"
    }

    function signOut() {
        if (services.router)
            services.signOut()
        else if (session && session.phaseValue !== undefined)
            session.phaseValue = 1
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

    RootViewModel {
        id: services
    }

    // The chosen language, kept in the preferences store; it keeps the catalogue on it. Without
    // a container the catalogue's own language stays.
    LanguageViewModel {
        id: language
    }

    QtObject {
        id: local

        property ManualAuthState session: null
        property LoadingOverlayNotifier loadingOverlay: null
        property AppRouter router: null
    }

    Component {
        id: standIns

        QtObject {
            id: standIn

            property ManualAuthState session: ManualAuthState { phaseValue: 1 }
            property LoadingOverlayNotifier loadingOverlay: LoadingOverlayNotifier {}
            property AppRouter router: AppRouter { authState: standIn.session }
        }
    }

    Component.onCompleted: {
        if (!services.router) {
            const made = standIns.createObject(root)
            local.session = made.session
            local.loadingOverlay = made.loadingOverlay
            local.router = made.router
        }
    }

    Binding {
        target: Navigation
        property: "router"
        value: root.router
    }

    AppLoadingOverlay {
        anchors.fill: parent
        shown: root.loadingOverlay ? root.loadingOverlay.visible : false

        RouterView {
            id: routerView
            anchors.fill: parent
            router: root.router
            shellProperties: ({
                languageToggleAction: code => root.toggleLanguage(code),
                signOutAction: () => root.signOut()
            })
        }
    }

    Binding {
        target: routerView.currentItem
        property: "user"
        value: root.user
        when: root.router !== null && root.router.inShell && routerView.currentItem !== null
              && routerView.currentItem.objectName === "shell.root"
    }
}
