import QtQuick
import Ostrel.Ui

// A password field with its own show/hide toggle (objectName `toggleObjectName`).
AppInput {
    id: root

    property string toggleObjectName
    property bool revealed: false

    obscured: !revealed
    field.rightPadding: 44
    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase

    AppIconButton {
        objectName: root.toggleObjectName
        parent: root.field
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        iconSource: AppIcons.url(root.revealed ? "view-conceal" : "view-reveal")
        label: root.revealed ? qsTr("Hide password") : qsTr("Show password")
        tapAction: () => root.revealed = !root.revealed
    }
}
