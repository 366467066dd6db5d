import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Ostrel.Ui

// One consent: a checkbox, the required marker and its text, which toggles it when tapped.
// With `linkText` the text is prefix + link + suffix; the link opens `linkUrl`.
RowLayout {
    id: root

    // "privacy", "cookies", "terms" or "age": the identifiers derive from it.
    required property string key
    property bool checked: false
    property string prefix
    property string linkText
    property string linkUrl
    property string suffix
    property bool disabled: false
    property var toggleAction: null

    function toggle() {
        if (!disabled && typeof toggleAction === "function")
            toggleAction(!checked) // qmllint disable type
    }

    spacing: 8

    T.CheckBox {
        id: box
        objectName: "register." + root.key + "_checkbox"
        Layout.alignment: Qt.AlignTop
        implicitWidth: 24
        implicitHeight: 24
        checked: root.checked
        enabled: !root.disabled
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.CheckBox
        Accessible.name: root.prefix + root.linkText + root.suffix
        Accessible.checked: root.checked
        // The form decides: the box shows the form's value, not its own toggling.
        nextCheckState: () => root.checked ? Qt.Checked : Qt.Unchecked
        Accessible.onPressAction: if (box.enabled) box.clicked()
        onClicked: root.toggle()

        indicator: AppChoiceMark {
            anchors.centerIn: parent
            multiple: true
            checked: root.checked
            border.color: box.visualFocus ? AppTheme.focusRing
                          : root.checked ? AppTheme.accent : AppTheme.border
        }
    }

    Text {
        objectName: "register.consent_required_marker." + root.key
        Layout.alignment: Qt.AlignTop
        topPadding: 3
        text: "*"
        color: AppTheme.danger
        font.pixelSize: AppTheme.fontBody
        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("Required")
    }

    Flow {
        objectName: "register." + root.key + "_checkbox_label"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        topPadding: 3
        spacing: 0
        Accessible.role: Accessible.StaticText
        Accessible.name: root.prefix + root.linkText + root.suffix

        TapHandler {
            onTapped: root.toggle()
        }
        Text {
            text: root.prefix
            textFormat: Text.PlainText
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.fontBody
            wrapMode: Text.Wrap
            width: Math.min(implicitWidth, parent.width)
            Accessible.ignored: true
        }
        AppLink {
            objectName: root.linkText.length ? "register." + root.key + "_link" : ""
            visible: root.linkText.length > 0
            text: root.linkText
            url: root.linkUrl
        }
        Text {
            visible: root.suffix.length > 0
            text: root.suffix
            textFormat: Text.PlainText
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.fontBody
            Accessible.ignored: true
        }
    }
}
