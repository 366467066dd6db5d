import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ostrel.Ui

// The date of birth: typed as day / month / year, or picked in a calendar that opens at the
// chosen date or, without one, at today's date 18 years ago.
ColumnLayout {
    id: root

    property string label
    // The form's date (0 = none).
    property int year: 0
    property int month: 0
    property int day: 0
    property string errorText
    property bool disabled: false
    // (day, month, year) texts on every edit.
    property var typedAction: null
    // (year, month, day) of a picked date; year 0 clears.
    property var pickedAction: null

    readonly property bool hasValue: year > 0
    // "dd/mm/yyyy" in the UI language, split into the three fields' hints.
    readonly property var hints: qsTr("dd/mm/yyyy").split("/")

    function pad(n: int, width: int): string {
        return String(n).padStart(width, "0")
    }

    // Brings the three fields in line with the form's date when it changed from outside
    // (picked in the calendar, or the form was emptied); leaves a date being typed alone.
    function syncFields() {
        const typedYear = parseInt(yearField.text, 10)
        const typedMonth = parseInt(monthField.text, 10)
        const typedDay = parseInt(dayField.text, 10)
        if (hasValue) {
            if (typedYear !== year || typedMonth !== month || typedDay !== day) {
                dayField.text = pad(day, 2)
                monthField.text = pad(month, 2)
                yearField.text = String(year)
            }
        } else if (yearField.text.length === 4 && dayField.text.length && monthField.text.length
                   && !isNaN(new Date(typedYear, typedMonth - 1, typedDay).getTime())
                   && new Date(typedYear, typedMonth - 1, typedDay).getDate() === typedDay) {
            // A whole valid date is typed but the form has none: the form was emptied.
            dayField.text = ""
            monthField.text = ""
            yearField.text = ""
        }
    }

    function typed() {
        if (typeof typedAction === "function")
            typedAction(dayField.text, monthField.text, yearField.text) // qmllint disable type
    }

    function pick(picked: date) {
        menu.close()
        if (typeof pickedAction !== "function")
            return
        const same = hasValue && picked.getFullYear() === year && picked.getMonth() + 1 === month
                     && picked.getDate() === day
        if (same)
            pickedAction(0, 0, 0) // qmllint disable type
        else
            pickedAction(picked.getFullYear(), picked.getMonth() + 1, picked.getDate())
    }

    onYearChanged: syncFields()
    onMonthChanged: syncFields()
    onDayChanged: syncFields()
    Component.onCompleted: syncFields()

    spacing: 6

    Text {
        text: root.label + " *"
        textFormat: Text.PlainText
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.fontSmall + 1
        font.weight: Font.DemiBold
    }

    Rectangle {
        id: box
        Layout.fillWidth: true
        implicitHeight: AppTheme.controlHeight
        radius: AppTheme.radius
        color: root.disabled ? AppTheme.surfaceMuted : AppTheme.surface
        border.width: row.activeFocusInside ? 2 : 1
        border.color: root.errorText.length ? AppTheme.danger
                      : row.activeFocusInside ? AppTheme.accent : AppTheme.border

        RowLayout {
            id: row
            readonly property bool activeFocusInside: dayField.activeFocus || monthField.activeFocus
                                                      || yearField.activeFocus
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 4
            spacing: 2

            DatePartField {
                id: dayField
                objectName: "register.birth_date_input"
                hint: root.hints[0] || "dd"
                maxLength: 2
                enabled: !root.disabled
                Accessible.name: root.label + ", " + qsTr("day")
                onEdited: {
                    root.typed()
                    if (text.length === 2)
                        monthField.forceActiveFocus()
                }
            }
            Text { text: "/"; color: AppTheme.textMuted; font.pixelSize: AppTheme.fontBody }
            DatePartField {
                id: monthField
                objectName: "register.birth_date_month_field"
                hint: root.hints[1] || "mm"
                maxLength: 2
                enabled: !root.disabled
                Accessible.name: root.label + ", " + qsTr("month")
                onEdited: {
                    root.typed()
                    if (text.length === 2)
                        yearField.forceActiveFocus()
                }
                onBackspaceOnEmpty: dayField.forceActiveFocus()
            }
            Text { text: "/"; color: AppTheme.textMuted; font.pixelSize: AppTheme.fontBody }
            DatePartField {
                id: yearField
                objectName: "register.birth_date_year_field"
                hint: root.hints[2] || "yyyy"
                maxLength: 4
                enabled: !root.disabled
                Accessible.name: root.label + ", " + qsTr("year")
                onEdited: root.typed()
                onBackspaceOnEmpty: monthField.forceActiveFocus()
            }
            Item { Layout.fillWidth: true }
            AppIconButton {
                id: calendarButton
                objectName: "register.birth_date_calendar_button"
                iconSource: AppIcons.calendar
                label: qsTr("Open calendar")
                tapAction: root.disabled ? null : () => {
                    const today = new Date()
                    const shown = root.hasValue ? new Date(root.year, root.month - 1, root.day)
                                : new Date(today.getFullYear() - 18, today.getMonth(), today.getDate())
                    grid.year = shown.getFullYear()
                    grid.month = shown.getMonth()
                    menu.open()
                }
            }
        }
    }

    Text {
        objectName: "register.birth_date_input.error"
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
        objectName: "register.birth_date_calendar"
        anchorItem: box
        menuWidth: 300
        placement: AppLayout.isCompact(Window.width) ? "top" : "bottom"

        contentItem: ColumnLayout {
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                AppIconButton {
                    objectName: "register.birth_date_calendar.previous_month"
                    iconSource: AppIcons.back
                    label: qsTr("Previous month")
                    tapAction: () => {
                        if (grid.month === 0) { grid.month = 11; grid.year -= 1 } else { grid.month -= 1 }
                    }
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: Qt.locale(Translations.language).standaloneMonthName(grid.month, Locale.LongFormat)
                    textFormat: Text.PlainText
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.DemiBold
                }
                AppDropdownChip {
                    objectName: "register.birth_date_calendar.year"
                    implicitWidth: 96
                    implicitHeight: 32
                    menuMaxHeight: 240
                    values: Array.from({ length: 121 }, (_, i) => new Date().getFullYear() - i)
                    currentValue: grid.year
                    onChosen: chosen => grid.year = chosen
                }
                AppIconButton {
                    objectName: "register.birth_date_calendar.next_month"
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
                Layout.preferredHeight: 6 * 34
                locale: Qt.locale(Translations.language) // qmllint disable
                // qmllint disable unqualified
                delegate: Rectangle {
                    id: cell
                    required property var model
                    readonly property bool selected: root.hasValue && model.year === root.year
                                                     && model.month + 1 === root.month
                                                     && model.day === root.day

                    objectName: "register.birth_date_calendar.day." + model.year + "-"
                                + (model.month + 1) + "-" + model.day
                    implicitHeight: 32
                    radius: 16
                    color: selected ? AppTheme.accent : "transparent"
                    opacity: model.month === grid.month ? 1 : 0.35
                    Accessible.role: Accessible.Button
                    Accessible.name: model.date.toLocaleDateString(Qt.locale(Translations.language), Locale.LongFormat)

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
