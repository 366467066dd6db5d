pragma Singleton
import QtQuick

// Opening dialogs: each returns a Promise of what the dialog finished with (undefined when it
// was closed without a result).
QtObject {
    id: root

    // `host` is any item in the window; the dialog goes to that window's overlay.
    function showAppDialog(host: Item, component: Component, properties: var): var {
        return new Promise((resolve, reject) => {
            const props = Object.assign({ destroyOnClose: true }, properties || {})
            const dialog = component.createObject(host, props)
            if (!dialog) {
                reject(new Error(component.errorString()))
                return
            }
            dialog.finished.connect(result => resolve(result))
            dialog.open()
        })
    }

    // Resolves to true only when the user confirms.
    function showLogoutConfirmDialog(host: Item): var {
        if (!logoutDialog)
            logoutDialog = Qt.createComponent(Qt.resolvedUrl("../components/LogoutConfirmDialog.qml"))
        return showAppDialog(host, logoutDialog, {}).then(result => result === true)
    }

    // Created on first use (see Banners.qml).
    property Component logoutDialog: null
}
