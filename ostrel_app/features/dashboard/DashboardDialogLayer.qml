import QtQuick
import Ostrel.Ui
import Ostrel.App

// Opens the dialogs and banners the dashboard's view model asks for. Each dialog closes its
// entry when it finishes, and closes when the view model closes the entry first.
Item {
    id: root

    required property DashboardViewModel vm

    property ScanProgressModal progressDialog: null

    function componentFor(kind: string): Component {
        switch (kind) {
        case "full_analysis_confirm": return confirmDialog
        case "no_valid_analysis": return noValidDialog
        case "scan_progress": return progressComponent
        }
        return null
    }

    Connections {
        target: root.vm.dialogs
        function onDialogRequested(kind: string, entry: DialogEntry) {
            const component = root.componentFor(kind)
            if (!component) {
                entry.close(undefined)
                return
            }
            const dialog = component.createObject(root, { destroyOnClose: true })
            if (!dialog) {
                entry.close(undefined)
                return
            }
            dialog.finished.connect(result => entry.close(result))
            entry.closed.connect(result => {
                // At teardown the entry may close after the dialog is gone.
                if (dialog && typeof dialog.finish === "function")
                    dialog.finish(result)
            })
            if (kind === "scan_progress")
                root.progressDialog = dialog
            dialog.open()
        }
        function onBannerRequested(text: string, error: bool) {
            Banners.show(root, text, { variant: error ? "error" : "success" })
        }
    }

    Connections {
        target: root.vm
        function onProgressAnnounced(kind: string, title: string, percentage: int) {
            if (root.progressDialog)
                root.progressDialog.announce(kind, title, percentage)
        }
        function onScheduleFeedback(message: string, error: bool, durationMs: int, actionLabel: string) {
            Banners.show(root, message, {
                variant: error ? "error" : "success",
                duration: durationMs,
                actionLabel: actionLabel,
                onAction: actionLabel.length ? () => root.vm.runFeedbackAction() : null
            })
        }
    }

    Component { id: confirmDialog; FullAnalysisConfirmModal {} }
    Component { id: noValidDialog; NoValidAnalysisModal {} }
    // qmllint disable unqualified
    Component {
        id: progressComponent
        ScanProgressModal {
            failed: root.vm.progressFailed
            titleKind: root.vm.progressTitle
            percentage: root.vm.progressPercentage
            barValue: root.vm.progressBarValue
            barComplete: root.vm.progressBarComplete
            buttonKind: root.vm.progressButton
            buttonEnabled: root.vm.progressButtonEnabled
            cancelAction: () => root.vm.cancelScan()
            retryAction: () => root.vm.retryAnalysis()
        }
    }
    // qmllint enable unqualified
}
