import QtQuick
import QtQuick.Controls
import Ostrel.Ui
import Ostrel.App

// One tab's navigation stack, kept in step with the router's stack for that tab. Pages stay
// alive while another tab is shown; only the pages that left the router's stack are removed.
AppStackView {
    id: root

    required property AppRouter router
    required property int tab

    property var _keys: []

    // A route's parameters as the page's initial properties. QML reserves `id`, so a page
    // takes that parameter as `routeId`.
    function pageProperties(params: var): var {
        const props = {}
        for (const key in params)
            props[key === "id" ? "routeId" : key] = params[key]
        return props
    }

    function sync() {
        const entries = router.stack(tab)
        let common = 0
        while (common < _keys.length && common < entries.length
               && _keys[common] === entries[common].key)
            ++common
        const operation = visible ? StackView.Transition : StackView.Immediate
        if (common < _keys.length) {
            if (common === 0)
                clear(operation)
            else
                pop(get(common - 1, StackView.DontLoad), operation)
        }
        for (let i = common; i < entries.length; ++i) {
            const entry = entries[i]
            const url = router.pageUrl(entry.page)
            const props = url.endsWith("PlaceholderPage.qml")
                    ? { pageName: entry.page } : pageProperties(entry.params)
            push(url, props, i === entries.length - 1 ? operation : StackView.Immediate)
        }
        _keys = entries.map(e => e.key)
    }

    Connections {
        target: root.router
        function onStackChanged(changedTab: int) {
            if (changedTab === root.tab)
                root.sync()
        }
    }
    Component.onCompleted: sync()
}
