import QtQuick
import QtQuick.Controls
import Ostrel.Ui
import Ostrel.App

// Shows the router's location: the shell for the four tabs, otherwise the location's own page
// (or the not-found page), switching with the app's page transition.
AppStackView {
    id: root

    required property AppRouter router

    property string _shown

    function show() {
        const key = router.inShell ? "shell" : router.location
        if (key === _shown)
            return
        _shown = key
        let url
        let props = {}
        if (router.inShell) {
            url = router.pageUrl("MainShellPage")
            props = { router: router }
        } else if (router.page.length) {
            url = router.pageUrl(router.page)
            if (url.endsWith("PlaceholderPage.qml"))
                props = { pageName: router.page }
        } else {
            url = Qt.resolvedUrl("NotFoundPage.qml")
            props = { router: router }
        }
        if (depth === 0)
            push(url, props, StackView.Immediate)
        else
            replace(null, url, props)
    }

    Connections {
        target: root.router
        function onLocationChanged() { root.show() }
    }
    onRouterChanged: show()
    Component.onCompleted: show()
}
