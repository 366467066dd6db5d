import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// A matrix question: one choice of column per row. Compact windows stack every row's text
// above one choice row per column; larger ones draw a table. Hidden rows are never shown.
// A tap reports the row and the column it is now set to.
QuestionCard {
    id: root

    required property var question
    required property bool compact

    readonly property var rows: question.options ?? []
    readonly property var columns: question.columns ?? []
    readonly property var selections: question.matrix ?? []
    readonly property int firstShownRow: rows.findIndex(row => !row.hidden)

    signal changed(int row, int column)

    objectName: "question.matrix"
    title: question.title ?? ""
    description: question.description ?? ""

    Loader {
        Layout.fillWidth: true
        sourceComponent: root.compact ? stacked : table
    }

    // qmllint disable unqualified
    Component {
        id: table
        MatrixTable {
            rows: root.rows
            columns: root.columns
            selections: root.selections
            onChosen: (row, column) => root.changed(row, column)
        }
    }

    Component {
        id: stacked
        ColumnLayout {
            spacing: 0

            Repeater {
                model: root.rows.length
                // qmllint disable unqualified
                delegate: ColumnLayout {
                    id: stackedRow

                    required property int index
                    readonly property var row: root.rows[index] ?? ({})

                    Layout.fillWidth: true
                    Layout.topMargin: index > root.firstShownRow ? 18 : 0
                    visible: !row.hidden
                    spacing: 2

                    Text {
                        Layout.fillWidth: true
                        Layout.bottomMargin: 4
                        text: stackedRow.row.text ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppTheme.textPrimary
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.DemiBold
                    }
                    Repeater {
                        model: root.columns.length
                        delegate: AppChoiceTarget {
                            required property int index

                            objectName: "question.matrix.option." + stackedRow.index + "." + index
                            Layout.fillWidth: true
                            label: root.columns[index] ?? ""
                            accessibleName: (stackedRow.row.text ?? "") + ", " + label
                            checked: root.selections[stackedRow.index] === index
                            onClicked: root.changed(stackedRow.index, index)
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
    // qmllint enable unqualified
}
