import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// One analysis in full as a pure view: the summary, the detections, the errors, the file hashes
// and, when an earlier analysis of the same folders exists, what changed since. An id that is
// not in this session shows only "Scan ID: {id}".
Item {
    id: root

    property string scanId
    property bool found: false
    property string shortId
    property string statusLabel
    property string startedAt
    property string completedAt
    property string duration
    property string scannedFiles
    property string skippedFiles
    property string dataRead
    property var findings: []
    property var errors: []
    property var hashes: []
    property bool changesAvailable: false
    property var changes: ({})
    property int changesListLimit: 50
    property var backAction: null

    readonly property bool compact: AppLayout.isCompact(Window.width)

    function orNotAvailable(text: string): string {
        return text.length ? text : "N/A"
    }

    objectName: "scan_detail.screen"
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Scan detail")

    Text {
        objectName: "scan_detail.not_found"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        visible: !root.found
        text: qsTr("Scan ID: %1").arg(root.scanId)
        wrapMode: Text.WrapAnywhere
        horizontalAlignment: Text.AlignHCenter
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.fontBody
    }

    Flickable {
        anchors.fill: parent
        visible: root.found
        contentWidth: width
        contentHeight: column.implicitHeight + 24 + 16
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: 16
            y: 24
            width: parent.width - 32
            spacing: 16

            PageHeader {
                objectName: "scan_detail.header"
                Layout.fillWidth: true
                title: qsTr("Scan %1").arg(root.shortId)
                backAction: root.backAction
            }

            DetailCard {
                objectName: "scan_detail.summary_card"
                Layout.fillWidth: true
                title: qsTr("Summary")

                Repeater {
                    model: [
                        { key: "scan_id", label: qsTr("ID"), value: root.scanId },
                        { key: "status", label: qsTr("Status"), value: root.statusLabel },
                        { key: "started_at", label: qsTr("Start"), value: root.startedAt },
                        { key: "completed_at", label: qsTr("End"), value: root.orNotAvailable(root.completedAt) },
                        { key: "duration", label: qsTr("Duration"), value: root.duration },
                        { key: "scanned_files", label: qsTr("Files analyzed"), value: root.scannedFiles },
                        { key: "skipped_files", label: qsTr("Files skipped"), value: root.skippedFiles },
                        { key: "total_bytes", label: qsTr("Data read"), value: root.dataRead }
                    ]
                    // qmllint disable unqualified
                    delegate: DetailField {
                        required property var modelData
                        objectName: "scan_detail.summary_card.field." + modelData.key
                        Layout.fillWidth: true
                        compact: root.compact
                        label: modelData.label
                        value: modelData.value
                    }
                    // qmllint enable unqualified
                }
            }

            DetailCard {
                objectName: "scan_detail.findings_card"
                Layout.fillWidth: true
                title: qsTr("Detections")
                alert: root.findings.length > 0

                DetailField {
                    objectName: "scan_detail.findings_card.field.total"
                    Layout.fillWidth: true
                    compact: root.compact
                    label: "Total"
                    value: String(root.findings.length)
                }
                Text {
                    visible: root.findings.length === 0
                    text: qsTr("No threats found.")
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fontBody
                }
                Repeater {
                    model: root.findings
                    delegate: DetailTile {
                        required property var modelData
                        objectName: "scan_detail.finding_row." + modelData.key
                        Layout.fillWidth: true
                        iconSource: AppIcons.warning
                        title: modelData.title
                        subtitle: modelData.path
                        trailing: modelData.kind === "clamav" ? "Android Security" : "YARA"
                    }
                }
            }

            DetailCard {
                objectName: "scan_detail.errors_card"
                Layout.fillWidth: true
                title: qsTr("Errors")
                alert: root.errors.length > 0

                DetailField {
                    objectName: "scan_detail.errors_card.field.total"
                    Layout.fillWidth: true
                    compact: root.compact
                    label: "Total"
                    value: String(root.errors.length)
                }
                Text {
                    visible: root.errors.length === 0
                    text: qsTr("No errors during the scan.")
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fontBody
                }
                Repeater {
                    model: root.errors
                    delegate: DetailTile {
                        required property var modelData
                        objectName: "scan_detail.error_row." + modelData.path
                        Layout.fillWidth: true
                        title: modelData.path
                        subtitle: modelData.message
                    }
                }
            }

            DetailCard {
                objectName: "scan_detail.hashes_card"
                Layout.fillWidth: true
                title: qsTr("Files and hashes")

                DetailField {
                    objectName: "scan_detail.hashes_card.field.total"
                    Layout.fillWidth: true
                    compact: root.compact
                    label: "Total"
                    value: String(root.hashes.length)
                }
                Text {
                    visible: root.hashes.length === 0
                    text: qsTr("No hashes for this scan.")
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.fontBody
                }
                Repeater {
                    model: root.hashes
                    // qmllint disable unqualified
                    delegate: DetailTile {
                        id: tile
                        required property var modelData
                        readonly property string rowId: "scan_detail.hash_row." + modelData.path

                        objectName: rowId
                        Layout.fillWidth: true
                        title: modelData.path
                        subtitle: modelData.size
                        expandable: true

                        DetailField {
                            objectName: tile.rowId + ".field.sha256"
                            Layout.fillWidth: true
                            compact: root.compact
                            monospace: true
                            label: "SHA-256"
                            value: tile.modelData.sha256
                        }
                        DetailField {
                            objectName: tile.rowId + ".field.md5"
                            Layout.fillWidth: true
                            visible: tile.modelData.md5 !== null && tile.modelData.md5 !== undefined
                            compact: root.compact
                            monospace: true
                            label: "MD5"
                            value: tile.modelData.md5 || ""
                        }
                        DetailField {
                            objectName: tile.rowId + ".field.modified_at"
                            Layout.fillWidth: true
                            compact: root.compact
                            label: qsTr("Modified")
                            value: root.orNotAvailable(tile.modelData.modifiedAt)
                        }
                        DetailField {
                            objectName: tile.rowId + ".field.created_at"
                            Layout.fillWidth: true
                            compact: root.compact
                            label: qsTr("Created")
                            value: root.orNotAvailable(tile.modelData.createdAt)
                        }
                    }
                    // qmllint enable unqualified
                }
            }

            ScanChangesCard {
                Layout.fillWidth: true
                visible: root.changesAvailable
                compact: root.compact
                changes: root.changes
                listLimit: root.changesListLimit
            }
        }
    }
}
