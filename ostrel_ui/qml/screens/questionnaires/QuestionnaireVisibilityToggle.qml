import QtQuick
import QtQuick.Templates as T
import Ostrel.Ui

// "Hide expired questionnaires": a switch and its text, one tap target. It shows `hideExpired`
// as given and reports the inverted value; it never flips itself.
T.AbstractButton {
    id: root

    required property bool hideExpired
    property string tourKey

    signal toggleRequested(bool hide)

    objectName: "questionnaires.hide_expired_toggle"
    text: qsTr("Hide expired questionnaires")
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    spacing: 10
    implicitWidth: indicator.width + spacing + contentItem.implicitWidth
    implicitHeight: Math.max(28, contentItem.implicitHeight)
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: hideExpired
    onClicked: root.toggleRequested(!root.hideExpired)

    indicator: Rectangle {
        x: root.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 22
        radius: 11
        color: root.hideExpired ? AppTheme.accent : AppTheme.disabledFill
        border.width: root.visualFocus ? 2 : 0
        border.color: AppTheme.focusRing

        Rectangle {
            x: root.hideExpired ? parent.width - width - 3 : 3
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            radius: 8
            color: "#ffffff"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }

    contentItem: Text {
        leftPadding: root.indicator.width + root.spacing
        verticalAlignment: Text.AlignVCenter
        text: root.text
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.fontBody
        wrapMode: Text.Wrap
    }

    MouseArea {
        // Only for the pointer shape.
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: Qt.PointingHandCursor
    }
}
