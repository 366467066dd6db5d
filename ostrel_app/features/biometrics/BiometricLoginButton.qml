import QtQuick
import QtQuick.Templates as T
import Ostrel.Ui

// The fingerprint badge of the sign-in form; shown only when biometric sign-in is configured.
T.AbstractButton {
    id: root

    property bool configured: false
    property var tapAction: null

    objectName: "login.biometric_button"
    visible: configured
    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Sign in with biometrics")
    // Qt Quick buttons ignore the accessibility press action: forward it.
    Accessible.onPressAction: if (root.enabled) root.clicked()
    onClicked: if (typeof tapAction === "function") tapAction() // qmllint disable type

    background: Rectangle {
        // FingerprintBadge: the fingerprint on a cyan disc, with a focus ring.
        radius: width / 2
        color: "#00e5ff"
        border.width: root.visualFocus ? 3 : 0
        border.color: AppTheme.focusRing
    }
    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            size: 24
            source: AppIcons.url("auth-fingerprint")
            color: AppTheme.chrome
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
