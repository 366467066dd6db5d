import QtQuick
import Ostrel.Ui
import Ostrel.App

// Route "/scan/:id": one analysis of this session in full.
Item {
    id: root

    // The route's id ("" when missing).
    property string routeId

    objectName: "scan_detail.page"

    ScanDetailViewModel {
        id: vm
        scanId: root.routeId
    }

    ScanDetailScreen {
        anchors.fill: parent
        scanId: vm.scanId
        found: vm.found
        shortId: vm.shortId
        statusLabel: L10n.localizedStatusLabel(vm.status)
        startedAt: vm.startedAt
        completedAt: vm.completedAt
        duration: vm.duration
        scannedFiles: vm.scannedFiles
        skippedFiles: vm.skippedFiles
        dataRead: vm.dataRead
        findings: vm.findings
        errors: vm.errors
        hashes: vm.hashes
        changesAvailable: vm.changesAvailable
        changes: vm.changes
        backAction: () => Navigation.pop()
    }
}
