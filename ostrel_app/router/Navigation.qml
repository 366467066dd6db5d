pragma Singleton
import QtQuick
import Ostrel.App

// The app's router for pages that navigate: Navigation.go("/scan/" + id), push, pop.
// The root view sets `router`.
QtObject {
    property AppRouter router: null

    function go(location: string) {
        if (router)
            router.go(location)
    }

    function push(location: string) {
        if (router)
            router.push(location)
    }

    function pop(): bool {
        return router ? router.pop() : false
    }
}
