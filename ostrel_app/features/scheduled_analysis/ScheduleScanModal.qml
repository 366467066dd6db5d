import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Ostrel.Ui
import Ostrel.App

// The schedule dialog. Opened with Dialogs.showAppDialog(host, component,
// { currentSchedules: [...] }); it finishes with the chosen list (the shape of
// scheduleChoicesFromVariant: {frequency, hour, minute, weekday}) or with undefined when
// dismissed. The dashboard hands a list to its applySchedules(). The rules live in
// ScheduleScanForm.
AppModal {
    id: root

    // The device's schedules now, in the same shape as the result.
    property var currentSchedules: []
    // The drop-downs beside the options share one width, so the options line up.
    readonly property real controlsWidth: 168

    objectName: "schedule_scan.modal"
    title: qsTr("Schedule analysis")
    closeButtonLabel: qsTr("Close dialog")
    closeOnOutside: true
    closeAction: () => root.finish(undefined)

    ScheduleScanForm {
        id: form
        currentSchedules: root.currentSchedules
    }

    Repeater {
        model: form.frequencies

        // qmllint disable unqualified
        delegate: RowLayout {
            id: row

            required property string modelData
            readonly property bool ticked: form.ticked.indexOf(row.modelData) >= 0

            Layout.fillWidth: true
            spacing: 8

            T.AbstractButton {
                id: option

                objectName: "schedule_scan.frequency_option." + row.modelData
                Layout.fillWidth: true
                Layout.minimumWidth: 120
                implicitHeight: AppTheme.controlHeight
                implicitWidth: optionRow.implicitWidth + 16
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                // Follows the form; a tap asks the form to toggle.
                checked: row.ticked
                text: Translations.language.length ? form.frequencyLabel(row.modelData) : ""
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.selectable: true
                Accessible.selected: row.ticked
                Accessible.checkable: true
                Accessible.checked: row.ticked
                Accessible.onPressAction: if (option.enabled) option.clicked()
                onClicked: form.toggle(row.modelData)

                background: Rectangle {
                    radius: AppTheme.radius
                    color: row.ticked ? AppTheme.accentSoft
                                      : option.hovered ? AppTheme.surfaceMuted : "transparent"
                    border.width: option.visualFocus ? 2 : 1
                    border.color: option.visualFocus ? AppTheme.focusRing
                                  : row.ticked ? AppTheme.accent : AppTheme.border
                }
                contentItem: Item {
                    Row {
                        id: optionRow
                        anchors.verticalCenter: parent.verticalCenter
                        x: 10
                        spacing: 10

                        AppChoiceMark {
                            anchors.verticalCenter: parent.verticalCenter
                            multiple: true
                            checked: row.ticked
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: option.text
                            color: AppTheme.textPrimary
                            font.pixelSize: AppTheme.fontBody
                            font.weight: row.ticked ? Font.DemiBold : Font.Normal
                        }
                    }
                }

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
            }

            // Daily: hour and minute.
            RowLayout {
                visible: row.modelData === "daily"
                // A nested layout would otherwise take a share of the spare width.
                Layout.fillWidth: false
                Layout.preferredWidth: root.controlsWidth
                spacing: 6

                AppDropdownChip {
                    objectName: "schedule_scan.hour_field"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 76
                    values: form.hours
                    labelFor: value => form.twoDigits(value)
                    currentValue: form.dailyHour
                    menuWidth: 96
                    onChosen: value => form.setDailyHour(value)
                }
                Text {
                    text: ":"
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.fontLarge
                    font.weight: Font.DemiBold
                    Accessible.ignored: true
                }
                AppDropdownChip {
                    objectName: "schedule_scan.minute_field"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 76
                    values: form.minutes
                    labelFor: value => form.twoDigits(value)
                    currentValue: form.dailyMinute
                    menuWidth: 96
                    onChosen: value => form.setDailyMinute(value)
                }
            }

            // Weekly and every two weeks: the weekday.
            AppDropdownChip {
                objectName: "schedule_scan.weekday_field." + row.modelData
                visible: row.modelData === "weekly" || row.modelData === "biweekly"
                Layout.preferredWidth: root.controlsWidth
                values: form.weekdays
                labelFor: value => L10n.weekdayLabel(value)
                currentValue: row.modelData === "weekly" ? form.weeklyWeekday : form.biweeklyWeekday
                onChosen: value => form.setWeekday(row.modelData, value)
            }
        }
        // qmllint enable unqualified
    }

    ModalActionRow {
        secondaryText: qsTr("Cancel")
        secondaryObjectName: "schedule_scan.cancel_button"
        secondaryAction: () => root.finish(undefined)
        primaryText: qsTr("Schedule")
        primaryObjectName: "schedule_scan.confirm_button"
        primaryDisabled: !form.canConfirm
        primaryAction: () => root.finish(form.selections())
    }
}
