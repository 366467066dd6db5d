import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Ostrel.Ui
import Ostrel.App

// The one-time-code dialog: six boxes, paste, resend, and verification once all are filled.
AppModal {
    id: root

    required property OtpEntry entry
    // Spacing presets by the width of the content.
    readonly property int gap: cardWidth >= 380 ? 16 : cardWidth >= 280 ? 12 : 8
    readonly property real cardWidth: Math.min(cardMaxWidth, width - 32) - 48

    function focusBox(index: int) {
        const box = boxes.itemAt(index)
        if (box)
            box.forceActiveFocus()
    }

    objectName: "login_otp.modal"
    title: qsTr("Two-factor authentication")
    description: qsTr("We've sent a code to your email. Enter it below to verify your account.")
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => root.entry.close(false)
    cardMaxWidth: 460
    onOpened: focusBox(0)

    Connections {
        target: root.entry
        function onClosed(result: var) { root.finish(result) }
        function onFocusRequested(index: int) { root.focusBox(index) }
        function onResent() { Banners.show(root.parent, qsTr("Code resent"), { variant: "success" }) }
    }

    Text {
        Layout.topMargin: root.gap - 12
        text: qsTr("Verification code") + " *"
        color: AppTheme.textPrimary
        font.pixelSize: AppTheme.fontSmall + 1
        font.weight: Font.DemiBold
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: root.gap >= 12 ? 8 : 4

        Repeater {
            id: boxes
            model: 6
            // qmllint disable unqualified
            delegate: T.TextField {
                id: box
                required property int index

                objectName: "login_otp.digit_input." + index
                Layout.fillWidth: true
                Layout.maximumWidth: 52
                implicitHeight: 48
                text: root.entry.boxes[index]
                enabled: !root.entry.verifying
                horizontalAlignment: TextInput.AlignHCenter
                verticalAlignment: TextInput.AlignVCenter
                font.pixelSize: AppTheme.fontLarge + 4
                font.weight: Font.DemiBold
                font.capitalization: Font.AllUppercase
                color: AppTheme.textPrimary
                inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText
                Accessible.role: Accessible.EditableText
                Accessible.name: qsTr("Code character %1 of 6").arg(index + 1)
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Backspace && box.text.length === 0) {
                        root.entry.backspaceAt(box.index)
                        event.accepted = true
                    } else if (/^[a-zA-Z0-9]$/.test(event.text) && event.modifiers === Qt.NoModifier
                               || /^[a-zA-Z0-9]$/.test(event.text) && event.modifiers === Qt.ShiftModifier) {
                        root.entry.typeAt(box.index, event.text)
                        event.accepted = true
                    }
                }
                onTextEdited: {
                    root.entry.editAt(index, text)
                    // The entry decides what the box holds (capitals, one character).
                    text = Qt.binding(() => root.entry.boxes[index])
                }

                background: Rectangle {
                    radius: AppTheme.radius
                    color: box.enabled ? AppTheme.surface : AppTheme.surfaceMuted
                    border.width: box.activeFocus ? 2 : 1
                    border.color: root.entry.errorText.length ? AppTheme.danger
                                  : box.activeFocus ? AppTheme.accent : AppTheme.border
                }
            }
            // qmllint enable unqualified
        }

        AppTooltip {
            text: qsTr("Paste code")
            AppIconButton {
                objectName: "login_otp.paste_button"
                iconSource: AppIcons.url("edit-paste")
                label: qsTr("Paste code")
                enabled: !root.entry.verifying
                tapAction: () => root.entry.pasteFromClipboard()
            }
        }
    }

    Text {
        objectName: "login_otp.error"
        Layout.fillWidth: true
        visible: root.entry.errorText.length > 0
        text: root.entry.errorText
        color: AppTheme.danger
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.fontSmall
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    Flow {
        Layout.fillWidth: true
        Layout.topMargin: root.gap - 12
        spacing: 0
        Text {
            text: qsTr("Didn't receive it?") + " "
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fontBody
        }
        AppLink {
            objectName: "login_otp.resend_link"
            text: qsTr("Resend code")
            enabled: !root.entry.resending
            opacity: enabled ? 1 : 0.5
            tapAction: () => root.entry.resend()
        }
    }

    RequiredFieldsNotice {
        Layout.fillWidth: true
    }

    AppButton {
        objectName: "login_otp.verify_button"
        Layout.fillWidth: true
        Layout.topMargin: root.gap - 12
        text: qsTr("Accept")
        loading: root.entry.verifying
        tapAction: () => root.entry.verify()
    }
}
