import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The frame every question control is drawn in: a card with the title, the description 8
// below it and the control's body 14 below that; the required notice, when there is one,
// under the card. The objectName is the control's identifier.
ColumnLayout {
    id: root

    required property string title
    required property string description
    property string noticeText
    default property alias body: bodyColumn.data

    spacing: 10
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    SurfaceCard {
        Layout.fillWidth: true
        spacing: 0

        Text {
            objectName: root.objectName + ".title"
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.fontLarge
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: root.objectName + ".description"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: root.description.length > 0
            text: root.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fontBody
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        ColumnLayout {
            id: bodyColumn
            Layout.fillWidth: true
            Layout.topMargin: 14
            spacing: 4
        }
    }

    Text {
        objectName: root.objectName + ".notice"
        Layout.fillWidth: true
        visible: root.noticeText.length > 0
        text: root.noticeText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppTheme.danger
        font.pixelSize: AppTheme.fontBody
        font.weight: Font.DemiBold
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
