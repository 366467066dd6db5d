pragma Singleton
import QtQuick

// One banner at a time over the whole window: showing a new one removes the previous.
QtObject {
    id: root

    property Item current: null
    readonly property int defaultDuration: 4000

    // options: { variant: "success" | "error", duration: ms, actionLabel, onAction }
    function show(host: Item, message: string, options: var): Item {
        const o = options || {}
        hide()
        const banner = component().createObject(layerOf(host), {
            message: message,
            variant: o.variant || "success",
            duration: o.duration || defaultDuration,
            actionLabel: o.actionLabel || "",
            actionCallback: o.onAction || null
        })
        banner.dismissed.connect(() => {
            if (root.current === banner)
                root.current = null
            banner.destroy()
        })
        current = banner
        return banner
    }

    function hide() {
        if (current) {
            const previous = current
            current = null
            previous.dismiss()
        }
    }

    // Above pages and dialogs: the window's popup overlay when there is one.
    function layerOf(host: Item): Item {
        const window = host.Window.window
        if (window && window.overlay) // qmllint disable type
            return window.overlay
        let item = host
        while (item.parent)
            item = item.parent
        return item
    }

    // Created on first use: a static reference from a singleton to a component of the same
    // module makes Qt 6.4 report cyclic dependencies on every import.
    property Component bannerComponent: null

    function component(): Component {
        if (!bannerComponent)
            bannerComponent = Qt.createComponent(Qt.resolvedUrl("../components/AppBanner.qml"))
        return bannerComponent
    }
}
