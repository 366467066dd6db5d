import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// "Or continue with" and the Microsoft, Google and Apple buttons: stacked on compact layouts,
// wrapped side by side otherwise. Identifiers: `idPrefix` + ".sso_<provider>_button".
ColumnLayout {
    id: root

    property string idPrefix: "register"
    property bool disabled: false
    // Called with "microsoft", "google" or "apple".
    property var signInAction: null
    property bool compact: AppLayout.isCompact(Window.width)

    readonly property var providers: [
        { type: "microsoft", label: qsTr("Sign in with Microsoft") },
        { type: "google", label: qsTr("Sign in with Google") },
        { type: "apple", label: qsTr("Sign in with Apple") }
    ]

    readonly property real widestLabel: Math.max(...providers.map(p => labelMetrics.advanceWidth(p.label)))

    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.border }
        Text {
            text: qsTr("Or continue with")
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fontSmall + 1
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.border }
    }

    GridLayout {
        Layout.fillWidth: true
        // Side by side only when every label fits its third.
        columns: root.compact || root.width < 3 * (root.widestLabel + 48) + 20 ? 1 : 3
        columnSpacing: 10
        rowSpacing: 10

        Repeater {
            model: root.providers
            // qmllint disable unqualified
            delegate: AppButton {
                required property var modelData
                objectName: root.idPrefix + ".sso_" + modelData.type + "_button"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                variant: "outline"
                text: modelData.label
                disabled: root.disabled
                tapAction: typeof root.signInAction === "function"
                           ? () => root.signInAction(modelData.type) : null
            }
            // qmllint enable unqualified
        }
    }

    FontMetrics {
        id: labelMetrics
        font.pixelSize: AppTheme.fontBody
        font.weight: Font.DemiBold
    }
}
