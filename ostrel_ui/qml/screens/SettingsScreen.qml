import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The About page's view: company details, the application and support. On compact windows the
// cards are stacked; otherwise the company card takes the left half and the other two are
// stacked on the right. A pure view: links are reported through linkRequested ("contact",
// "phone", "support").
AppEntrance {
    id: root

    required property string companyName
    required property string taxId
    required property string contactEmail
    required property string phone
    required property string appName
    required property string version
    required property string releaseDate

    readonly property bool compact: AppLayout.isCompact(Window.width)

    signal linkRequested(string kind)

    objectName: "settings.screen"
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Settings")

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 20

            Text {
                Layout.fillWidth: true
                text: qsTr("About")
                font.pixelSize: AppTheme.fontTitle
                font.weight: Font.Bold
                color: AppTheme.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            GridLayout {
                Layout.fillWidth: true
                columns: root.compact ? 1 : 2
                columnSpacing: 32
                rowSpacing: root.compact ? 20 : 32

                AboutCard {
                    objectName: "settings.about.company_card"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    title: qsTr("Company details")

                    AboutRow {
                        Layout.fillWidth: true
                        label: qsTr("Name")
                        value: root.companyName
                    }
                    AboutRow {
                        Layout.fillWidth: true
                        label: qsTr("Tax ID")
                        value: root.taxId
                    }
                    AboutRow {
                        Layout.fillWidth: true
                        label: qsTr("Contact")
                        value: root.contactEmail
                        linkObjectName: "settings.about.contact_link"
                        linkAction: () => root.linkRequested("contact")
                    }
                    AboutRow {
                        Layout.fillWidth: true
                        label: qsTr("Phone")
                        value: root.phone
                        linkObjectName: "settings.about.phone_link"
                        linkAction: () => root.linkRequested("phone")
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    spacing: root.compact ? 20 : 32

                    AboutCard {
                        objectName: "settings.about.app_card"
                        Layout.fillWidth: true
                        title: qsTr("The application")

                        AboutRow {
                            Layout.fillWidth: true
                            label: qsTr("Name")
                            value: root.appName
                        }
                        AboutRow {
                            Layout.fillWidth: true
                            label: qsTr("Rights")
                            value: qsTr("© 2026 Solvane Research. All rights reserved.")
                        }
                        AboutRow {
                            objectName: "settings.about.version"
                            Layout.fillWidth: true
                            label: qsTr("Version")
                            value: root.version
                        }
                        AboutRow {
                            objectName: "settings.about.date"
                            Layout.fillWidth: true
                            label: qsTr("Date")
                            value: root.releaseDate
                        }
                    }

                    AboutCard {
                        objectName: "settings.about.support_card"
                        Layout.fillWidth: true
                        title: qsTr("Support")

                        Flow {
                            // The sentence word by word, so it wraps around the link.
                            id: sentence
                            readonly property string template: qsTr("If you have any problem with the application, visit our %1 for help and support.")
                            readonly property string linkText: qsTr("website")
                            readonly property var before: template.split("%1")[0].split(" ").filter(w => w.length)
                            readonly property var after: (template.split("%1")[1] || "").split(" ").filter(w => w.length)

                            Layout.fillWidth: true
                            spacing: 4
                            Accessible.role: Accessible.StaticText
                            Accessible.name: template.arg(linkText)

                            Repeater {
                                model: sentence.before
                                delegate: Text {
                                    required property string modelData
                                    text: modelData
                                    font.pixelSize: AppTheme.fontBody
                                    color: AppTheme.textPrimary
                                    Accessible.ignored: true
                                }
                            }
                            AppLink {
                                objectName: "settings.about.support_link"
                                text: sentence.linkText
                                font.underline: true
                                tapAction: () => root.linkRequested("support")
                            }
                            Repeater {
                                model: sentence.after
                                delegate: Text {
                                    required property string modelData
                                    text: modelData
                                    font.pixelSize: AppTheme.fontBody
                                    color: AppTheme.textPrimary
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
