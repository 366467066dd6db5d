import QtQuick
import QtQuick.Templates as T
import Ostrel.Ui

// The app's button. It is disabled when `disabled` is set, while `loading`, or when it has no
// `tapAction`; a disabled button ignores taps, shows a forbidden cursor and is announced as not
// enabled. The semantic identifier is the objectName.
Item {
    id: root

    property string text
    // "primary", "secondary", "outline", "outlinePrimary" or "submit".
    property string variant: "primary"
    property bool loading: false
    property bool disabled: false
    property var tapAction: null
    property real fontSize: AppTheme.fontBody
    property url leadingIcon
    property url trailingIcon

    readonly property bool interactive: !disabled && !loading && typeof tapAction === "function"
    readonly property bool filled: variant === "primary" || variant === "submit"
    readonly property color foreground: !interactive && !loading ? AppTheme.disabledText
                                        : filled ? AppTheme.textOnAccent
                                        : variant === "outlinePrimary" ? AppTheme.accent
                                        : AppTheme.textPrimary

    function forceFocus() { control.forceActiveFocus(Qt.TabFocusReason) }

    implicitHeight: AppTheme.controlHeight
    implicitWidth: Math.max(96, content.implicitWidth + 32)
    activeFocusOnTab: false

    T.Button {
        id: control

        anchors.fill: parent
        enabled: root.interactive
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        text: root.text
        Accessible.name: root.text
        Accessible.role: Accessible.Button
        Accessible.onPressAction: if (control.enabled) control.clicked()
        onClicked: root.tapAction() // qmllint disable type

        background: Rectangle {
            radius: AppTheme.radius
            color: {
                if (!root.interactive && !root.loading)
                    return root.filled ? AppTheme.disabledFill : "transparent"
                if (root.filled)
                    return control.down || control.hovered ? AppTheme.accentHover : AppTheme.accent
                if (root.variant === "secondary")
                    return control.down || control.hovered ? AppTheme.border : AppTheme.surfaceMuted
                return control.hovered ? AppTheme.accentSoft : "transparent"
            }
            border.width: root.variant.startsWith("outline") ? 1 : 0
            border.color: root.variant === "outlinePrimary" ? AppTheme.accent : AppTheme.border

            Rectangle {
                // Keyboard focus ring.
                anchors.fill: parent
                anchors.margins: -4
                radius: AppTheme.radius + 4
                color: "transparent"
                border.width: 2
                border.color: AppTheme.focusRing
                visible: control.visualFocus
            }
        }

        contentItem: Item {
            Row {
                id: content
                // Sized by its children only: a width that depends on the label's width, which
                // depends on this width, left the label off centre.
                anchors.centerIn: parent
                spacing: 8

                AppSpinner {
                    id: spinner
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.loading
                    color: root.foreground
                }
                AppIcon {
                    id: leading
                    anchors.verticalCenter: parent.verticalCenter
                    visible: String(root.leadingIcon).length > 0
                    source: root.leadingIcon
                    color: root.foreground
                }
                Text {
                    id: label
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, control.width - 24
                                    - (spinner.visible ? spinner.width + content.spacing : 0)
                                    - (leading.visible ? leading.width + content.spacing : 0)
                                    - (trailing.visible ? trailing.width + content.spacing : 0))
                    text: root.text
                    textFormat: Text.PlainText
                    font.pixelSize: root.fontSize
                    font.weight: Font.DemiBold
                    color: root.foreground
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppIcon {
                    id: trailing
                    anchors.verticalCenter: parent.verticalCenter
                    visible: String(root.trailingIcon).length > 0
                    source: root.trailingIcon
                    color: root.foreground
                }
            }
        }
    }

    MouseArea {
        // Only for the pointer shape: a disabled control gets no hover events.
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        hoverEnabled: true
        cursorShape: root.interactive ? Qt.PointingHandCursor : Qt.ForbiddenCursor
    }
}
