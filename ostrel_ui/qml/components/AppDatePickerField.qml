import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ostrel.Ui

// A date field: shows dd/MM/yyyy or the placeholder and opens a calendar as a select menu
// (upward on compact layouts). Picking the day already selected clears the value. From the
// keyboard the calendar opens on the chosen day (else today, else the 1st); the arrows move by a
// day or a week within the month shown, Space or Enter picks.
ColumnLayout {
    id: root

    property string label
    property bool required: false
    property var value: null
    property var initialDate: null
    property string placeholder
    property string errorText
    property var changeAction: null
    property var clearAction: null
    property bool mobileUpwardPlacement: true
    // Identifiers of the calendar's month title and year selector.
    property string monthObjectName: objectName + ".month"
    property string yearObjectName: objectName + ".year"

    readonly property bool hasValue: value instanceof Date && !isNaN(value.getTime())
    readonly property int currentYear: new Date().getFullYear()

    spacing: 6

    function dayName(year: int, month: int, day: int): string {
        return root.objectName + ".day." + year + "-" + (month + 1) + "-" + day
    }

    // The day the keyboard starts from when the calendar opens.
    function focusStartDay() {
        const today = new Date()
        const start = hasValue && value.getFullYear() === grid.year && value.getMonth() === grid.month ? value
                    : today.getFullYear() === grid.year && today.getMonth() === grid.month ? today
                    : new Date(grid.year, grid.month, 1)
        const wanted = dayName(start.getFullYear(), start.getMonth(), start.getDate())
        const days = grid.contentItem ? grid.contentItem.children : []
        for (let i = 0; i < days.length; ++i) {
            if (days[i].objectName === wanted) {
                days[i].forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }

    function pick(day: date) {
        menu.close()
        const picked = new Date(day.getFullYear(), day.getMonth(), day.getDate())
        const same = hasValue && picked.getFullYear() === value.getFullYear()
                     && picked.getMonth() === value.getMonth()
                     && picked.getDate() === value.getDate()
        if (same) {
            if (typeof clearAction === "function")
                clearAction() // qmllint disable type
        } else if (typeof changeAction === "function") {
            changeAction(picked)
        }
    }

    Text {
        visible: root.label.length > 0
        text: root.label + (root.required ? " *" : "")
        textFormat: Text.PlainText
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.fontSmall + 1
        font.weight: Font.DemiBold
    }

    AppSelectTrigger {
        id: trigger
        objectName: root.objectName + ".trigger"
        Layout.fillWidth: true
        valueText: root.hasValue ? Qt.formatDate(root.value, "dd/MM/yyyy") : ""
        placeholder: root.placeholder
        leadingIcon: AppIcons.calendar
        open: menu.opened
        tapAction: () => {
            const shown = root.hasValue ? root.value
                        : root.initialDate instanceof Date ? root.initialDate : new Date()
            grid.year = shown.getFullYear()
            grid.month = shown.getMonth()
            menu.open()
        }
    }

    Text {
        objectName: root.objectName + ".error"
        Layout.fillWidth: true
        visible: root.errorText.length > 0
        text: root.errorText
        textFormat: Text.PlainText
        color: AppTheme.danger
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.fontSmall
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    AppSelectMenu {
        id: menu
        objectName: root.objectName + ".menu"
        anchorItem: trigger
        menuWidth: 300
        placement: root.mobileUpwardPlacement && AppLayout.isCompact(Window.width) ? "top" : "bottom"
        onOpened: root.focusStartDay()

        contentItem: ColumnLayout {
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                AppIconButton {
                    objectName: root.objectName + ".previous_month"
                    iconSource: AppIcons.back
                    label: qsTr("Previous month")
                    tapAction: () => {
                        if (grid.month === 0) { grid.month = 11; grid.year -= 1 } else { grid.month -= 1 }
                    }
                }
                Text {
                    objectName: root.monthObjectName
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: Qt.locale(Translations.language).standaloneMonthName(grid.month, Locale.LongFormat)
                    textFormat: Text.PlainText
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.DemiBold
                }
                AppDropdownChip {
                    objectName: root.yearObjectName
                    implicitWidth: 96
                    implicitHeight: 32
                    menuMaxHeight: 240
                    values: Array.from({ length: 121 }, (_, i) => root.currentYear - i)
                    currentValue: grid.year
                    onChosen: year => grid.year = year
                }
                AppIconButton {
                    objectName: root.objectName + ".next_month"
                    iconSource: AppIcons.forward
                    label: qsTr("Next month")
                    tapAction: () => {
                        if (grid.month === 11) { grid.month = 0; grid.year += 1 } else { grid.month += 1 }
                    }
                }
            }

            DayOfWeekRow {
                Layout.fillWidth: true
                locale: Qt.locale(Translations.language) // qmllint disable
                delegate: Text {
                    required property string shortName
                    text: shortName
                    horizontalAlignment: Text.AlignHCenter
                    color: AppTheme.textMuted
                    font.pixelSize: AppTheme.fontSmall
                }
            }

            MonthGrid {
                id: grid
                Layout.fillWidth: true
                // The grid sizes its cells from its own height: give it one.
                Layout.preferredHeight: 6 * 34
                locale: Qt.locale(Translations.language) // qmllint disable
                // qmllint disable unqualified
                delegate: Rectangle {
                    id: cell
                    required property var model
                    readonly property bool selected: root.hasValue
                        && model.year === root.value.getFullYear()
                        && model.month === root.value.getMonth()
                        && model.day === root.value.getDate()

                    // Moves the keyboard focus by `steps` days, staying on this page of the calendar.
                    function moveFocus(steps: int) {
                        let target = cell
                        for (let i = 0; i < Math.abs(steps); ++i) {
                            const next = target.nextItemInFocusChain(steps > 0)
                            if (!next || !next.objectName.startsWith(root.objectName + ".day."))
                                return
                            target = next
                        }
                        target.forceActiveFocus(Qt.TabFocusReason)
                    }

                    objectName: root.dayName(model.year, model.month, model.day)
                    implicitHeight: 32
                    radius: 16
                    color: selected ? AppTheme.accent : model.today ? AppTheme.accentSoft : "transparent"
                    opacity: model.month === grid.month ? 1 : 0.35
                    border.width: activeFocus ? 2 : 0
                    border.color: AppTheme.focusRing
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: model.date.toLocaleDateString(Qt.locale(Translations.language), Locale.LongFormat)
                    Keys.onSpacePressed: root.pick(cell.model.date)
                    Keys.onReturnPressed: root.pick(cell.model.date)
                    Keys.onEnterPressed: root.pick(cell.model.date)
                    Keys.onLeftPressed: moveFocus(-1)
                    Keys.onRightPressed: moveFocus(1)
                    Keys.onUpPressed: moveFocus(-7)
                    Keys.onDownPressed: moveFocus(7)

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.pick(cell.model.date)
                    }
                    Text {
                        anchors.centerIn: parent
                        text: cell.model.day
                        textFormat: Text.PlainText
                        color: cell.selected ? AppTheme.textOnAccent : AppTheme.textPrimary
                        font.pixelSize: AppTheme.fontSmall + 1
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
