import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// Why questions may show as excluded: answering is never "wrong".
Rectangle {
    id: root

    objectName: "module_details.notice"
    implicitHeight: column.implicitHeight + 24
    radius: AppTheme.radius
    color: AppTheme.surfaceMuted
    border.color: AppTheme.border
    Accessible.role: Accessible.Note
    Accessible.name: heading.text
    Accessible.description: body.text

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 6

        Text {
            id: heading
            text: qsTr("Notice")
            font.pixelSize: AppTheme.fontBody
            font.weight: Font.DemiBold
            color: AppTheme.textPrimary
        }
        Text {
            id: body
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTr("Selecting certain answers in some questions may cause other questions in the questionnaire to be excluded. This does not mean any answer was wrong. Always answer as truthfully as your situation allows.")
            font.pixelSize: AppTheme.fontSmall
            color: AppTheme.textSecondary
            lineHeight: 1.2
        }
    }
}
