import QtQuick
import Ostrel.Ui
import Ostrel.App

// Opens the answering page's confirmations and shows its banners (errors 7 s, successes 4 s)
// over the whole window, so a completion's banner stays when the page closes.
Item {
    id: root

    required property QmlDialogHost host

    Connections {
        target: root.host
        function onDialogRequested(kind: string, entry: DialogEntry) {
            const component = kind === "exit_module" ? exitDialog
                            : kind === "finish_module" ? finishDialog
                            : kind === "terminate_module" ? terminateDialog : null
            if (component)
                Dialogs.showAppDialog(root, component, { entry: entry })
            else
                entry.close(undefined)
        }
        function onBannerRequested(text: string, error: bool) {
            Banners.show(root, text, { variant: error ? "error" : "success",
                                       duration: error ? 7000 : 4000 })
        }
    }

    Component { id: exitDialog; ExitModuleModal {} }
    Component { id: finishDialog; FinishModuleModal {} }
    Component { id: terminateDialog; TerminateModuleModal {} }
}
