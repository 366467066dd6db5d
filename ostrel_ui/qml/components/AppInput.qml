import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Ostrel.Ui

// A labelled text field. `obscured` hides the text with "•"; an error text below the field
// marks it invalid for assistive technology. With `labelShown` off the label is only read out.
ColumnLayout {
    id: root

    property string label
    property bool required: false
    property alias text: field.text
    property alias placeholder: field.placeholderText
    property bool obscured: false
    property int inputMethodHints: Qt.ImhNone
    property string errorText
    property bool disabled: false
    property bool labelShown: true
    property string accessibleName: label
    property string fieldObjectName: objectName + ".field"
    readonly property alias field: field

    signal accepted()
    signal edited(string text)

    spacing: 6

    Text {
        visible: root.labelShown && root.label.length > 0
        text: root.label + (root.required ? " *" : "")
        textFormat: Text.PlainText
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.fontSmall + 1
        font.weight: Font.DemiBold
    }

    T.TextField {
        id: field

        objectName: root.fieldObjectName
        Layout.fillWidth: true
        implicitHeight: AppTheme.controlHeight
        leftPadding: 12
        rightPadding: 12
        enabled: !root.disabled
        echoMode: root.obscured ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        inputMethodHints: root.inputMethodHints
        color: AppTheme.textPrimary
        placeholderTextColor: AppTheme.textMuted
        selectionColor: AppTheme.accentSoft
        selectedTextColor: AppTheme.textPrimary
        font.pixelSize: AppTheme.fontBody
        verticalAlignment: TextInput.AlignVCenter
        Accessible.role: Accessible.EditableText
        Accessible.name: root.accessibleName
        Accessible.description: root.errorText.length ? qsTr("Invalid: %1").arg(root.errorText) : ""
        Accessible.passwordEdit: root.obscured
        onAccepted: root.accepted()
        onTextEdited: root.edited(text)

        background: Rectangle {
            radius: AppTheme.radius
            color: field.enabled ? AppTheme.surface : AppTheme.surfaceMuted
            border.width: field.activeFocus ? 2 : 1
            border.color: root.errorText.length ? AppTheme.danger
                          : field.activeFocus ? AppTheme.accent : AppTheme.border
        }

        Text {
            // Placeholder (the template draws none).
            anchors.fill: parent
            anchors.leftMargin: field.leftPadding
            verticalAlignment: Text.AlignVCenter
            visible: field.text.length === 0 && !field.preeditText.length
            text: field.placeholderText
            textFormat: Text.PlainText
            color: field.placeholderTextColor
            font: field.font
            elide: Text.ElideRight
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
}
