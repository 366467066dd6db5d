pragma Singleton
import QtQuick
import Ostrel.App

// The app's router for pages that navigate: Navigation.go("/scan/" + id), push, pop.
QtObject {
    readonly property AppRouter router: AppContext.router

    function go(location: string) {
        router.go(location)
    }

    function push(location: string) {
        router.push(location)
    }

    function pop(): bool {
        return router.pop()
    }
}
