import QtQuick
import QtQuick.Layouts
import Ostrel.Ui
import Ostrel.App

// Waits while the user signs in with an external provider in the browser.
AppModal {
    id: root

    required property ExternalLoginWait entry

    objectName: "external_login.modal"
    title: qsTr("Sign in with %1").arg(entry.label)
    description: qsTr("We opened your browser. Sign in with %1 and we'll sign you in automatically once you're done.").arg(entry.label)
    closeButtonLabel: qsTr("Close dialog")
    closeAction: () => root.entry.close(false)

    Connections {
        target: root.entry
        function onClosed(result: var) { root.finish(result) }
    }

    RowLayout {
        objectName: "external_login.waiting"
        visible: root.entry.polling
        spacing: 8
        Accessible.role: Accessible.StaticText
        Accessible.name: waitingText.text
        //: Read by assistive technology: this line changes on its own while the app waits.
        Accessible.description: qsTr("live")

        AppSpinner {
            color: AppTheme.accent
            running: parent.visible
        }
        Text {
            id: waitingText
            text: qsTr("Waiting for confirmation…")
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fontBody
        }
    }

    Text {
        objectName: "external_login.timeout"
        Layout.fillWidth: true
        visible: root.entry.timedOut
        text: qsTr("The wait timed out. If you've already signed in, tap \"I've signed in\".")
        color: "#e65100"
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.fontBody
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    AppLink {
        objectName: "external_login.reopen_link"
        text: qsTr("Open the browser again")
        enabled: !root.entry.attempting && !root.entry.reopening
        opacity: enabled ? 1 : 0.5
        tapAction: () => root.entry.reopenBrowser()
    }

    Text {
        objectName: "external_login.error"
        Layout.fillWidth: true
        visible: root.entry.errorText.length > 0
        text: root.entry.errorText
        color: AppTheme.danger
        wrapMode: Text.Wrap
        font.pixelSize: AppTheme.fontBody
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    AppButton {
        objectName: "external_login.confirm_button"
        Layout.fillWidth: true
        Layout.topMargin: 8
        text: qsTr("I've signed in")
        loading: root.entry.attempting
        tapAction: () => root.entry.confirm()
    }
}
