import QtQuick
import QtQuick.Templates as T
import Ostrel.Ui

// A tappable row with a choice mark and a label: round for single choice, square for multiple
// choice. It only reports taps (Space or Enter from the keyboard); what a tap means is the
// owner's business, so `checked` is always set from outside (a tap does not toggle it).
T.AbstractButton {
    id: root

    property string label
    property bool multiple: false
    // Read by assistive technology; the label when unset.
    property string accessibleName: label

    implicitWidth: leftPadding + mark.implicitWidth + spacing + labelText.implicitWidth + rightPadding
    implicitHeight: Math.max(40, topPadding + Math.max(mark.implicitHeight, labelText.implicitHeight) + bottomPadding)
    padding: 8
    leftPadding: 10
    spacing: 12
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: multiple ? Accessible.CheckBox : Accessible.RadioButton
    Accessible.name: accessibleName
    Accessible.checkable: true
    Accessible.checked: checked
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    // Qt 6.4 leaves the accessibility actions of a Quick button unanswered.
    Accessible.onPressAction: if (root.enabled) root.clicked()
    Accessible.onToggleAction: if (root.enabled) root.clicked()

    background: Rectangle {
        radius: AppTheme.radius
        color: root.checked ? AppTheme.accentSoft : root.hovered ? AppTheme.surfaceMuted : "transparent"
        border.width: root.visualFocus ? 2 : 0
        border.color: AppTheme.focusRing
    }

    contentItem: Item {
        implicitHeight: Math.max(mark.implicitHeight, labelText.implicitHeight)

        AppChoiceMark {
            id: mark
            anchors.verticalCenter: parent.verticalCenter
            checked: root.checked
            multiple: root.multiple
        }
        Text {
            id: labelText
            anchors.left: mark.right
            anchors.leftMargin: root.spacing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.fontBody
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
