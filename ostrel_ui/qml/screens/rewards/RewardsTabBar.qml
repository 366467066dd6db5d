import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Ostrel.Ui

// "Raffles" and "Redeemable": each tab is a button that reports itself selected when open and
// can be activated from the keyboard. Choosing the open tab does nothing.
RowLayout {
    id: root

    required property string tab

    signal selected(string name)

    spacing: 8

    Repeater {
        model: [
            { name: "raffles", label: qsTr("Raffles"), id: "rewards.raffles_tab" },
            { name: "redeemable", label: qsTr("Redeemable"), id: "rewards.redeemable_tab" }
        ]
        // qmllint disable unqualified
        delegate: T.Button {
            id: tabButton

            required property var modelData
            readonly property bool open: root.tab === tabButton.modelData.name

            objectName: tabButton.modelData.id
            implicitHeight: AppTheme.controlHeight
            implicitWidth: label.implicitWidth + 32
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            text: tabButton.modelData.label
            Accessible.role: Accessible.PageTab
            Accessible.name: tabButton.modelData.label
            Accessible.selectable: true
            Accessible.selected: open
            Accessible.onPressAction: if (tabButton.enabled) tabButton.clicked()
            onClicked: if (!open) root.selected(tabButton.modelData.name)
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()

            background: Rectangle {
                radius: AppTheme.radius
                color: tabButton.open ? AppTheme.accent
                       : tabButton.hovered ? AppTheme.accentSoft : AppTheme.surfaceMuted
                border.width: tabButton.visualFocus ? 2 : 0
                border.color: AppTheme.focusRing
            }
            contentItem: Text {
                id: label
                text: tabButton.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: AppTheme.fontBody
                font.weight: Font.DemiBold
                color: tabButton.open ? AppTheme.textOnAccent : AppTheme.textPrimary
                elide: Text.ElideRight
            }
        }
        // qmllint enable unqualified
    }
    Item { Layout.fillWidth: true }
}
