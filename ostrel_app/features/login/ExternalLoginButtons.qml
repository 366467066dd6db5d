import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// "Or continue with" and the three external providers: stacked on compact layouts, side by side
// (wrapping) otherwise.
ColumnLayout {
    id: root

    property bool compact: false
    property bool disabled: false
    // Called with the provider's wire name.
    property var startAction: null

    readonly property var providers: [
        { id: "microsoft", label: qsTr("Sign in with Microsoft") },
        { id: "google", label: qsTr("Sign in with Google") },
        { id: "apple", label: qsTr("Sign in with Apple") }
    ]

    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.border }
        Text {
            text: qsTr("Or continue with")
            color: AppTheme.textMuted
            font.pixelSize: AppTheme.fontSmall
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.border }
    }

    Flow {
        id: flow
        Layout.fillWidth: true
        spacing: 8

        Repeater {
            model: root.providers
            // qmllint disable unqualified
            delegate: AppButton {
                required property var modelData
                objectName: "login.sso_" + modelData.id + "_button"
                width: root.compact ? flow.width : Math.min(implicitWidth, flow.width)
                variant: "outline"
                fontSize: AppTheme.fontSmall + 1
                text: modelData.label
                disabled: root.disabled
                tapAction: () => {
                    if (typeof root.startAction === "function")
                        root.startAction(modelData.id)
                }
            }
            // qmllint enable unqualified
        }
    }
}
