import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Ostrel.Ui

// The folded navigation of narrow windows: entries, profile and sign-out.
T.Drawer {
    id: root

    property var entries: []
    property string activeId
    property bool hasProfile: false
    property string userName
    property string userEmail
    property var entryAction: null
    property var profileAction: null
    property var signOutAction: null

    function pick(action, arg) {
        close()
        if (typeof action === "function")
            action(arg)
    }

    objectName: "drawer.root"
    parent: T.Overlay.overlay
    edge: Qt.RightEdge
    width: Math.min(300, (parent ? parent.width : 300) * 0.85)
    height: parent ? parent.height : 0
    modal: true
    dim: true

    T.Overlay.modal: Rectangle {
        color: AppTheme.barrier
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Close menu")
    }

    background: Rectangle { color: AppTheme.chrome }

    contentItem: ColumnLayout {
        spacing: 4

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            visible: root.hasProfile
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: root.userName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.chromeText
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Text {
                Layout.fillWidth: true
                text: root.userEmail
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.chromeTextMuted
                font.pixelSize: 12
            }
        }

        Repeater {
            model: root.entries
            // qmllint disable unqualified
            delegate: AppNavEntry {
                required property var modelData
                objectName: "drawer.nav." + modelData.id
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                inDrawer: true
                label: modelData.label
                active: root.activeId === modelData.id
                iconSource: active ? modelData.activeIcon : modelData.icon
                tapAction: () => root.pick(root.entryAction, modelData.id)
            }
            // qmllint enable unqualified
        }

        Item { Layout.fillHeight: true }

        AppNavEntry {
            objectName: "drawer.profile"
            visible: root.hasProfile
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            inDrawer: true
            label: qsTr("My profile")
            iconSource: AppIcons.user
            tapAction: () => root.pick(root.profileAction)
        }
        AppNavEntry {
            objectName: "drawer.sign_out"
            visible: root.hasProfile
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.bottomMargin: 16
            inDrawer: true
            label: qsTr("Sign out")
            iconSource: AppIcons.signOut
            tapAction: () => root.pick(root.signOutAction)
        }
    }
}
