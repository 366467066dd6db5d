import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The raffles tab: progress while nothing is known, the error notice with retry, the empty
// notice, or the participations card and the raffle grid in a scrolling column.
Item {
    id: root

    required property bool compact
    required property bool touring
    // "loading", "error", "empty" or "data".
    required property string status
    required property var groupedRaffles
    required property var otherRaffles
    required property string outcome
    required property string wonPrizeName
    required property var participationWaves

    signal retryRequested()

    AppSpinner {
        objectName: "rewards.loading"
        anchors.centerIn: parent
        visible: root.status === "loading"
        size: 32
        color: AppTheme.accent
    }

    AppNotice {
        objectName: "rewards.empty_state"
        anchors.centerIn: parent
        width: Math.min(parent.width, 420)
        visible: root.status === "error" || root.status === "empty"
        text: root.status === "error" ? qsTr("Couldn't load the raffles")
                                      : qsTr("There is no active raffle")
        retryAction: root.status === "error" ? () => root.retryRequested() : null
        retryObjectName: "rewards.raffles_retry_button"
    }

    Flickable {
        objectName: "rewards.raffles_scroll_view"
        anchors.fill: parent
        visible: root.status === "data"
        contentWidth: width
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 20

            ParticipationsInfoCard {
                Layout.fillWidth: true
                compact: root.compact
                waves: root.participationWaves
                tourKey: root.touring ? "tour.rewards.participations_card" : ""
            }

            ColumnLayout {
                // The prize grid.
                readonly property string tourKey: root.touring ? "tour.rewards.prize_grid" : ""
                objectName: "rewards.raffle_grid"
                Layout.fillWidth: true
                spacing: 20

                ColumnLayout {
                    // The result group: the banner with the first two cards.
                    readonly property string tourKey: root.touring ? "tour.rewards.raffle_result" : ""
                    objectName: "rewards.raffle_result_group"
                    Layout.fillWidth: true
                    visible: root.outcome !== "pending"
                    spacing: 20

                    RaffleResultBanner {
                        Layout.fillWidth: true
                        outcome: root.outcome
                        prizeName: root.wonPrizeName
                    }
                    RaffleCardGrid {
                        Layout.fillWidth: true
                        compact: root.compact
                        raffles: root.groupedRaffles
                    }
                }
                RaffleCardGrid {
                    Layout.fillWidth: true
                    visible: root.otherRaffles.length > 0
                    compact: root.compact
                    raffles: root.otherRaffles
                }
            }
        }
    }
}
