import QtQuick
import Ostrel.Ui
import Ostrel.App

// Opens the redeem flow's dialogs.
Item {
    id: root

    required property QmlDialogHost host

    Connections {
        target: root.host
        function onDialogRequested(kind: string, entry: DialogEntry) {
            const component = kind === "redeem_confirm" ? confirmDialog
                            : kind === "redeem_result" ? resultDialog : null
            if (component)
                Dialogs.showAppDialog(root, component, { entry: entry })
            else
                entry.close(undefined)
        }
        function onBannerRequested(text: string, error: bool) {
            Banners.show(root, text, { variant: error ? "error" : "success" })
        }
    }

    Component { id: confirmDialog; RedeemConfirmModal {} }
    Component { id: resultDialog; RedeemResultModal {} }
}
