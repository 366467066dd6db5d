import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The profile page's view: personal information, the account actions and either the external
// provider's notice or the biometric card (`biometricCard`, given by the page). A pure view.
AppEntrance {
    id: root

    required property string name
    required property string email
    required property bool external
    // The provider as shown; empty when unknown.
    required property string providerLabel
    property Component biometricCard: null

    readonly property bool compact: AppLayout.isCompact(Window.width)

    signal editRequested()
    signal changePasswordRequested()
    signal deleteRequested()

    objectName: "profile.screen"
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Profile")

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * column.y
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: root.compact ? 16 : 24
            y: root.compact ? 16 : 24
            width: Math.min(parent.width - 2 * x, 760)
            spacing: 20

            Text {
                Layout.fillWidth: true
                text: qsTr("User profile")
                font.pixelSize: AppTheme.fontTitle
                font.weight: Font.Bold
                color: AppTheme.textPrimary
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            SurfaceCard {
                objectName: "profile.info_card"
                Layout.fillWidth: true
                spacing: 14

                Text {
                    text: qsTr("Personal information")
                    font.pixelSize: AppTheme.fontLarge
                    font.weight: Font.DemiBold
                    color: AppTheme.textPrimary
                }
                ProfileRow {
                    objectName: "profile.email_row"
                    Layout.fillWidth: true
                    label: qsTr("Email")
                    value: root.email
                    // Without an e-mail the label stands dimmed in its place.
                    placeholder: qsTr("Email")
                }
                ProfileRow {
                    objectName: "profile.name_row"
                    Layout.fillWidth: true
                    label: qsTr("Name")
                    value: root.name
                    placeholder: qsTr("(User_name)")
                }
            }

            GridLayout {
                // Compact: delete and edit share a row, "Change password" fills the next.
                Layout.fillWidth: root.compact
                columns: root.compact ? 2 : 3
                columnSpacing: 12
                rowSpacing: 12

                Rectangle {
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    radius: 20
                    color: "transparent"
                    border.width: 1
                    border.color: AppTheme.danger

                    AppIconButton {
                        objectName: "profile.delete_button"
                        anchors.centerIn: parent
                        iconSource: AppIcons.trash
                        iconColor: AppTheme.danger
                        label: qsTr("Delete profile")
                        tapAction: () => root.deleteRequested()
                    }
                }
                AppButton {
                    objectName: "profile.edit_button"
                    Layout.fillWidth: root.compact
                    variant: "outline"
                    text: qsTr("Edit")
                    leadingIcon: AppIcons.edit
                    tapAction: () => root.editRequested()
                }
                AppButton {
                    objectName: "profile.change_password_button"
                    visible: !root.external
                    Layout.columnSpan: root.compact ? 2 : 1
                    Layout.fillWidth: root.compact
                    Layout.alignment: Qt.AlignLeft
                    text: qsTr("Change password")
                    tapAction: () => root.changePasswordRequested()
                }
            }

            Text {
                objectName: "profile.account_notice"
                Layout.fillWidth: true
                visible: root.external
                text: root.providerLabel.length
                      ? qsTr("You sign in with %1, so your password and biometric sign-in are managed from your %1 account.").arg(root.providerLabel)
                      : qsTr("You sign in with an external provider, so your password and biometric sign-in are managed from that account.")
                font.pixelSize: AppTheme.fontBody
                color: AppTheme.textSecondary
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Loader {
                objectName: "profile.biometric_slot"
                Layout.fillWidth: true
                active: !root.external && root.biometricCard !== null
                visible: active
                sourceComponent: root.biometricCard
            }
        }
    }
}
