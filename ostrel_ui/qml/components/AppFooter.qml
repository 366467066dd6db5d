import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// Credit line and the four legal links. Compact: credit centred above links that wrap centred;
// otherwise one row when it fits.
Rectangle {
    id: root

    readonly property bool compact: AppLayout.isCompact(Window.width)
    readonly property bool oneRow: !compact && credit.implicitWidth + links.implicitWidth + 64 <= width

    objectName: "footer.root"
    color: AppTheme.footerBackground
    implicitHeight: layout.implicitHeight + 32

    GridLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 16
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        columns: root.oneRow ? 2 : 1
        rowSpacing: 8

        Text {
            id: credit
            Layout.fillWidth: !root.oneRow
            Layout.alignment: root.oneRow ? Qt.AlignLeft | Qt.AlignVCenter : Qt.AlignHCenter
            horizontalAlignment: root.oneRow ? Text.AlignLeft : Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("© 2026 Solvane Research. All rights reserved.")
            color: AppTheme.textSecondary
            font.pixelSize: AppTheme.fontSmall
        }
        Flow {
            id: links
            Layout.fillWidth: !root.oneRow
            Layout.alignment: root.oneRow ? Qt.AlignRight | Qt.AlignVCenter : Qt.AlignHCenter
            Layout.preferredWidth: root.oneRow ? implicitWidth : layout.width
            spacing: 16
            // Centre the wrapped links.
            leftPadding: root.oneRow ? 0 : Math.max(0, (width - childrenRect.width) / 2)

            AppLink {
                objectName: "footer.legal_link"
                text: qsTr("Legal Notice")
                url: PublicLinks.legalNotice
                font.pixelSize: AppTheme.fontSmall
            }
            AppLink {
                objectName: "footer.privacy_link"
                text: qsTr("Privacy Policy")
                url: PublicLinks.privacyPolicy
                font.pixelSize: AppTheme.fontSmall
            }
            AppLink {
                objectName: "footer.cookies_link"
                text: qsTr("Cookie Policy")
                url: PublicLinks.cookiePolicy
                font.pixelSize: AppTheme.fontSmall
            }
            AppLink {
                objectName: "footer.terms_link"
                text: qsTr("Terms and Conditions")
                url: PublicLinks.termsAndConditions
                font.pixelSize: AppTheme.fontSmall
            }
        }
    }
}
