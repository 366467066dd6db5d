import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// A centred notice (empty list, failed load). With `retryAction` it offers "Try again".
ColumnLayout {
    id: root

    property string text
    property var retryAction: null
    property string retryObjectName

    spacing: 12

    Text {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignHCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.text
        textFormat: Text.PlainText
        color: AppTheme.textSecondary
        font.pixelSize: AppTheme.fontBody
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    AppButton {
        objectName: root.retryObjectName
        Layout.alignment: Qt.AlignHCenter
        visible: typeof root.retryAction === "function"
        text: qsTr("Try again")
        tapAction: root.retryAction
    }
}
