import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The modules of one wave: header with the wave title and a back button, then the loading
// indicator, the error notice with retry, the empty notice, or the wave panel (progress, reward,
// entries) with the module cards. Wide: the panel is a side column beside fixed-size cards;
// compact and tablet: it stands above one or two columns of cards, under a divider. A pure view.
Item {
    id: root

    // Module cards, see QuestionnaireModuleCard.
    required property var modules
    // Module id → tour key (empty outside the tour).
    required property var cardTourKeys
    required property string waveTitle
    required property bool loading
    // "" when the list loaded.
    required property string errorText
    required property int participations
    required property int waveDone
    required property int waveTotal
    required property bool waveComplete

    readonly property string sizeClass: AppLayout.sizeClass(Window.width)
    readonly property bool compact: sizeClass === "compact"
    readonly property bool wide: sizeClass === "expanded"
    // "loading", "error", "empty" or "cards".
    readonly property string bodyState: loading ? "loading"
                                      : errorText.length > 0 ? "error"
                                      : modules.length === 0 ? "empty" : "cards"

    signal openRequested(string moduleId)
    signal backRequested()
    signal retryRequested()

    objectName: "questionnaire_modules.root"
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Questionnaire module list")

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: root.compact ? 16 : 24
        spacing: 16

        PageHeader {
            objectName: "questionnaire_modules.header"
            Layout.fillWidth: true
            title: root.waveTitle
            backAction: () => root.backRequested()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AppSpinner {
                objectName: "questionnaire_modules.loading"
                anchors.centerIn: parent
                size: 32
                color: AppTheme.accent
                opacity: root.bodyState === "loading" ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 180 } }
            }

            AppNotice {
                objectName: "questionnaire_modules.notice"
                anchors.centerIn: parent
                width: Math.min(parent.width, 420)
                opacity: root.bodyState === "error" || root.bodyState === "empty" ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 180 } }
                text: root.bodyState === "error" ? root.errorText : qsTr("No questionnaires")
                retryAction: root.bodyState === "error" ? () => root.retryRequested() : null
                retryObjectName: "questionnaire_modules.retry_button"
            }

            Flickable {
                id: scroll
                objectName: "questionnaire_modules.scroll_view"
                anchors.fill: parent
                opacity: root.bodyState === "cards" ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 180 } }
                contentWidth: width
                contentHeight: content.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                GridLayout {
                    id: content
                    width: parent.width
                    columns: root.wide ? 2 : 1
                    columnSpacing: 32
                    rowSpacing: 20

                    // The wave panel.
                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        Layout.fillWidth: !root.wide
                        Layout.preferredWidth: root.wide ? 312 : -1
                        spacing: 16

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 16

                            WaveProgressBar {
                                Layout.fillWidth: true
                                done: root.waveDone
                                total: root.waveTotal
                            }
                            RewardBadge {
                                objectName: "questionnaire_modules.reward"
                                Layout.alignment: Qt.AlignBottom
                                pending: !root.waveComplete
                            }
                        }
                        ParticipationsCard {
                            objectName: "questionnaire_modules.participations_card"
                            Layout.fillWidth: true
                            count: root.participations
                            wide: root.wide
                        }
                        Rectangle {
                            // Divider between the panel and the cards.
                            visible: !root.wide
                            Layout.fillWidth: true
                            implicitHeight: 1
                            color: AppTheme.border
                        }
                    }

                    // Wide: fixed-size cards flowing in rows.
                    Item {
                        visible: root.wide
                        Layout.alignment: Qt.AlignTop
                        Layout.fillWidth: true
                        // Takes what the panel leaves.
                        Layout.preferredWidth: 1
                        implicitHeight: flow.implicitHeight

                        GridLayout {
                            id: flow
                            columns: Math.max(1, Math.floor((parent.width + columnSpacing) / (336 + columnSpacing)))
                            columnSpacing: 32
                            rowSpacing: 24

                            Repeater {
                                model: root.wide ? root.modules : []
                                // qmllint disable unqualified
                                delegate: QuestionnaireModuleCard {
                                    id: flowCard
                                    required property var modelData
                                    Layout.preferredWidth: 336
                                    Layout.preferredHeight: 128
                                    module: flowCard.modelData
                                    tourKey: root.cardTourKeys[flowCard.modelData.id] || ""
                                    onOpenRequested: root.openRequested(flowCard.modelData.id)
                                }
                                // qmllint enable unqualified
                            }
                        }
                    }

                    // Compact: one column 40 apart; tablet: two columns.
                    GridLayout {
                        id: grid
                        // From the scroll view's width: the grid's own would feed back into it.
                        readonly property real cellWidth: (scroll.width - columnSpacing * (columns - 1)) / columns
                        visible: !root.wide
                        Layout.fillWidth: true
                        columns: root.compact ? 1 : 2
                        columnSpacing: 24
                        rowSpacing: root.compact ? 40 : 24

                        Repeater {
                            model: root.wide ? [] : root.modules
                            // qmllint disable unqualified
                            delegate: QuestionnaireModuleCard {
                                id: gridCard
                                required property var modelData
                                Layout.fillWidth: true
                                // Equal columns whatever the cards' own widths, also for a lone card.
                                Layout.preferredWidth: 1
                                Layout.maximumWidth: grid.cellWidth
                                Layout.fillHeight: true
                                module: gridCard.modelData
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
