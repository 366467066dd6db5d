import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Ostrel.Ui

// A matrix question as a table: a header of column headings over a divider, then per shown
// row its text and one choice cell per column. From 5 columns the headings are written at 45°.
// When the columns do not fit, the row text keeps 160 and the table scrolls sideways under a
// scrollbar that stays visible; a cell that takes the keyboard focus is scrolled into view.
Item {
    id: root

    // {text, hidden} per row (option position).
    required property var rows
    required property var columns
    // Per row position, the chosen column or -1.
    required property var selections

    readonly property font headerFont: Qt.font({ pixelSize: AppTheme.fontSmall + 1, weight: Font.DemiBold })
    readonly property var geometry: QuestionControls.matrixLayout(columns, headerFont, width)
    readonly property real slope: Math.SQRT1_2
    readonly property real scrollbarRoom: geometry.scrolls ? bar.height + 24 : 0

    signal chosen(int row, int column)

    implicitHeight: table.height + scrollbarRoom

    function bringIntoView(item: Item) {
        if (!geometry.scrolls)
            return
        const left = item.mapToItem(table, 0, 0).x
        const right = left + item.width
        if (left < flick.contentX)
            flick.contentX = Math.max(0, left - 8)
        else if (right > flick.contentX + flick.width)
            flick.contentX = Math.min(flick.contentWidth - flick.width, right - flick.width + 8)
    }

    Flickable {
        id: flick

        anchors.fill: parent
        contentWidth: root.geometry.tableWidth
        contentHeight: table.height
        clip: true
        interactive: root.geometry.scrolls
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.horizontal: ScrollBar {
            id: bar
            objectName: "question.matrix.scrollbar"
            policy: root.geometry.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
        }

        Column {
            id: table
            width: root.geometry.tableWidth

            // Header: horizontal headings wrap inside their column; diagonal ones rise to the
            // right from the middle of their column, inside a band as tall as the highest.
            Item {
                objectName: "question.matrix.header"
                width: parent.width
                height: root.geometry.diagonal ? root.geometry.headerHeight : horizontalHeadings.height + 8

                Row {
                    id: horizontalHeadings
                    x: root.geometry.rowTextWidth
                    visible: !root.geometry.diagonal
                    Repeater {
                        model: root.geometry.diagonal ? 0 : root.columns.length
                        // qmllint disable unqualified
                        delegate: Text {
                            required property int index
                            objectName: "question.matrix.heading." + index
                            anchors.bottom: parent ? parent.bottom : undefined
                            width: root.geometry.columnWidth
                            leftPadding: 6
                            rightPadding: 6
                            text: root.columns[index] ?? ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            font: root.headerFont
                            color: AppTheme.textSecondary
                        }
                        // qmllint enable unqualified
                    }
                }

                Repeater {
                    model: root.geometry.diagonal ? root.columns.length : 0
                    // qmllint disable unqualified
                    delegate: Text {
                        required property int index
                        readonly property var size: root.geometry.headings[index]

                        objectName: "question.matrix.heading." + index
                        x: root.geometry.rowTextWidth + (index + 0.5) * root.geometry.columnWidth
                        y: root.geometry.headerHeight - size.height * root.slope / 2 - size.height / 2
                        width: size.width
                        height: size.height
                        transformOrigin: Item.Left
                        rotation: -45
                        text: root.columns[index] ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        verticalAlignment: Text.AlignVCenter
                        font: root.headerFont
                        color: AppTheme.textSecondary
                    }
                    // qmllint enable unqualified
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: AppTheme.border
            }

            Repeater {
                model: root.rows.length
                // qmllint disable unqualified
                delegate: Item {
                    id: tableRow

                    required property int index
                    readonly property var row: root.rows[index] ?? ({})

                    visible: !row.hidden
                    width: table.width
                    height: row.hidden ? 0 : Math.max(48, rowText.implicitHeight + 20)

                    Text {
                        id: rowText
                        x: 4
                        width: root.geometry.rowTextWidth - 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: tableRow.row.text ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppTheme.textPrimary
                        font.pixelSize: AppTheme.fontBody
                    }

                    Row {
                        x: root.geometry.rowTextWidth
                        height: parent.height
                        Repeater {
                            model: root.columns.length
                            delegate: T.AbstractButton {
                                id: cell

                                required property int index

                                objectName: "question.matrix.option." + tableRow.index + "." + index
                                width: root.geometry.columnWidth
                                height: parent.height
                                focusPolicy: Qt.StrongFocus
                                hoverEnabled: true
                                checked: root.selections[tableRow.index] === index
                                Accessible.role: Accessible.RadioButton
                                Accessible.name: (tableRow.row.text ?? "") + ", " + (root.columns[index] ?? "")
                                Accessible.checkable: true
                                Accessible.checked: checked
                                Keys.onReturnPressed: clicked()
                                Keys.onEnterPressed: clicked()
                                onClicked: root.chosen(tableRow.index, index)
                                onActiveFocusChanged: if (activeFocus) root.bringIntoView(cell)

                                background: Rectangle {
                                    anchors.fill: parent
                                    anchors.margins: 4
                                    radius: AppTheme.radius
                                    color: cell.hovered ? AppTheme.surfaceMuted : "transparent"
                                    border.width: cell.visualFocus ? 2 : 0
                                    border.color: AppTheme.focusRing
                                }
                                contentItem: Item {
                                    AppChoiceMark {
                                        anchors.centerIn: parent
                                        checked: cell.checked
                                    }
                                }

                                HoverHandler {
                                    cursorShape: Qt.PointingHandCursor
                                }
                            }
                        }
                    }

                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: AppTheme.border
                        opacity: 0.6
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
