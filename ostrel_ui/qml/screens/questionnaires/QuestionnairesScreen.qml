import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The questionnaire list: header with the guide button, the "hide expired" switch, then the
// loading indicator, the error notice with retry, the empty notice or the wave cards (states
// cross-fade). Compact: one column under the entries card; tablet: two columns under it; wide:
// fixed-size cards flowing beside the entries card. A pure view: the page passes the state in
// (the waves already filtered) and turns the signals into intents.
Item {
    id: root

    // Wave cards, see QuestionnaireCard.
    required property var waves
    // Wave id → tour key; the toggle's and the entries card's keys ("" outside the tour).
    required property var cardTourKeys
    required property string toggleTourKey
    required property string participationsTourKey
    required property bool hideExpired
    required property bool loading
    // "" when the list loaded.
    required property string errorText
    required property int participations

    readonly property string sizeClass: AppLayout.sizeClass(Window.width)
    readonly property bool compact: sizeClass === "compact"
    readonly property bool wide: sizeClass === "expanded"
    // "loading", "error", "empty" or "cards".
    readonly property string bodyState: loading ? "loading"
                                      : errorText.length > 0 ? "error"
                                      : waves.length === 0 ? "empty" : "cards"

    signal openRequested(string waveId)
    signal tourRequested()
    signal hideExpiredToggled(bool hide)
    signal retryRequested()

    objectName: "questionnaires.root"
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Questionnaire list")

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: root.compact ? 16 : 24
        spacing: 16

        PageHeader {
            objectName: "questionnaires.header"
            Layout.fillWidth: true
            title: qsTr("Questionnaires")
            tourAction: () => root.tourRequested()
        }

        QuestionnaireVisibilityToggle {
            Layout.fillWidth: true
            // As wide as its text: the whole of it is the tap target, not the whole row.
            Layout.maximumWidth: implicitWidth
            hideExpired: root.hideExpired
            tourKey: root.toggleTourKey
            onToggleRequested: hide => root.hideExpiredToggled(hide)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AppSpinner {
                objectName: "questionnaires.loading"
                anchors.centerIn: parent
                size: 32
                color: AppTheme.accent
                opacity: root.bodyState === "loading" ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 180 } }
            }

            AppNotice {
                objectName: "questionnaires.notice"
                anchors.centerIn: parent
                width: Math.min(parent.width, 420)
                opacity: root.bodyState === "error" || root.bodyState === "empty" ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 180 } }
                text: root.bodyState === "error" ? root.errorText
                      : root.hideExpired ? qsTr("No expired questionnaires")
                      : qsTr("No questionnaires")
                retryAction: root.bodyState === "error" ? () => root.retryRequested() : null
                retryObjectName: "questionnaires.retry_button"
            }

            Flickable {
                id: scroll
                objectName: "questionnaires.scroll_view"
                anchors.fill: parent
                opacity: root.bodyState === "cards" ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 180 } }
                contentWidth: width
                contentHeight: cardsLayout.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                GridLayout {
                    id: cardsLayout
                    width: parent.width
                    columns: root.wide ? 2 : 1
                    columnSpacing: 32
                    rowSpacing: 16

                    ParticipationsCard {
                        objectName: "questionnaires.participations_card"
                        Layout.alignment: Qt.AlignTop
                        Layout.fillWidth: !root.wide
                        Layout.preferredWidth: root.wide ? 312 : -1
                        count: root.participations
                        wide: root.wide
                        tourKey: root.participationsTourKey
                    }

                    // Wide: fixed-size cards flowing in rows.
                    Item {
                        visible: root.wide
                        Layout.alignment: Qt.AlignTop
                        Layout.fillWidth: true
                        // Takes what the entries card leaves.
                        Layout.preferredWidth: 1
                        implicitHeight: flow.implicitHeight

                        GridLayout {
                            id: flow
                            columns: Math.max(1, Math.floor((parent.width + columnSpacing) / (400 + columnSpacing)))
                            columnSpacing: 32
                            rowSpacing: 24

                            Repeater {
                                model: root.wide ? root.waves : []
                                // qmllint disable unqualified
                                delegate: QuestionnaireCard {
                                    id: flowCard
                                    required property var modelData
                                    Layout.preferredWidth: 400
                                    Layout.preferredHeight: 128
                                    wave: flowCard.modelData
                                    tourKey: root.cardTourKeys[flowCard.modelData.id] || ""
                                    onOpenRequested: root.openRequested(flowCard.modelData.id)
                                }
                                // qmllint enable unqualified
                            }
                        }
                    }

                    // Compact and tablet: one or two columns of cards as wide as they are.
                    GridLayout {
                        id: grid
                        // From the scroll view's width: the grid's own would feed back into it.
                        readonly property real cellWidth: (scroll.width - columnSpacing * (columns - 1)) / columns
                        visible: !root.wide
                        Layout.fillWidth: true
                        columns: root.compact ? 1 : 2
                        columnSpacing: 16
                        rowSpacing: 16

                        Repeater {
                            model: root.wide ? [] : root.waves
                            // qmllint disable unqualified
                            delegate: QuestionnaireCard {
                                id: gridCard
                                required property var modelData
                                Layout.fillWidth: true
                                // Equal columns whatever the cards' own widths, also for a lone card.
                                Layout.preferredWidth: 1
                                Layout.maximumWidth: grid.cellWidth
                                Layout.fillHeight: true
                                wave: gridCard.modelData
                                tourKey: root.cardTourKeys[gridCard.modelData.id] || ""
                                onOpenRequested: root.openRequested(gridCard.modelData.id)
                            }
                            // qmllint enable unqualified
                        }
                    }
                }
            }
        }
    }
}
