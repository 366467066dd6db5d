import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Ostrel.Ui

// The pager under a table: "Go to page", first/previous/page buttons/next/last, the page size
// and the total. One row from `compactThreshold` wide, stacked below it. Identifiers derive from
// `idPrefix` ("{prefix}.root", "{prefix}.page_button.{n}", ...).
Rectangle {
    id: root

    property string idPrefix
    property int currentPage: 1
    property int totalPages: 1
    property int pageSize: 10
    property int totalCount: 0
    property var pageAction: null
    property var pageSizeAction: null
    property var pageSizeOptions: [5, 10, 20]
    property real compactThreshold: 960

    // The go-to text and every page size this pager has shown.
    property string goToText: "1"
    property var shownPageSizes: [pageSize]

    readonly property bool stacked: width < compactThreshold
    readonly property var items: DashboardRules.pageItems(AppLayout.isExpanded(Window.width),
                                                          currentPage, totalPages)
    readonly property var navigation: DashboardRules.pagerNavigation(currentPage, totalPages)
    readonly property var visibleSizes: DashboardRules.visiblePageSizes(pageSizeOptions,
                                                                        shownPageSizes, totalCount)

    function goTo(page: int) {
        if (page > 0 && typeof root.pageAction === "function")
            root.pageAction(page) // qmllint disable type
    }

    function submitGoTo() {
        root.goTo(DashboardRules.goToPage(goToInput.text, root.currentPage, root.totalPages))
    }

    onPageSizeChanged: {
        if (shownPageSizes.indexOf(pageSize) < 0)
            shownPageSizes = shownPageSizes.concat([pageSize])
    }

    objectName: idPrefix + ".root"
    implicitHeight: layout.implicitHeight + 24
    radius: AppTheme.radius
    color: AppTheme.surface
    border.color: AppTheme.border
    border.width: 1

    GridLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 12
        flow: root.stacked ? GridLayout.TopToBottom : GridLayout.LeftToRight
        rows: root.stacked ? 3 : 1
        columns: root.stacked ? 1 : 3
        columnSpacing: 24
        rowSpacing: 12

        RowLayout {
            Layout.alignment: root.stacked ? Qt.AlignHCenter : Qt.AlignVCenter
            spacing: 8

            Text {
                text: qsTr("Go to page")
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.fontSmall + 1
            }
            T.TextField {
                id: goToInput
                objectName: root.idPrefix + ".go_to_input"
                implicitWidth: 56
                implicitHeight: 32
                leftPadding: 8
                rightPadding: 8
                text: root.goToText
                inputMethodHints: Qt.ImhDigitsOnly
                validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                color: AppTheme.textPrimary
                selectionColor: AppTheme.accentSoft
                selectedTextColor: AppTheme.textPrimary
                font.pixelSize: AppTheme.fontBody
                horizontalAlignment: TextInput.AlignHCenter
                verticalAlignment: TextInput.AlignVCenter
                Accessible.role: Accessible.EditableText
                Accessible.name: qsTr("Go to page")
                onTextEdited: root.goToText = text
                onAccepted: root.submitGoTo()
                // A tap puts the caret at the end.
                onActiveFocusChanged: if (activeFocus) Qt.callLater(() => goToInput.cursorPosition = goToInput.length) // qmllint disable type
                background: Rectangle {
                    radius: 6
                    color: AppTheme.surface
                    border.width: goToInput.activeFocus ? 2 : 1
                    border.color: goToInput.activeFocus ? AppTheme.accent : AppTheme.border
                }
            }
            PagerButton {
                objectName: root.idPrefix + ".go_button"
                iconSource: AppIcons.forward
                label: qsTr("Go to the entered page")
                active: true
                tapAction: () => root.submitGoTo()
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: !root.stacked
            spacing: 4

            Item { Layout.fillWidth: true; visible: !root.stacked }
            PagerButton {
                objectName: root.idPrefix + ".first_page_button"
                iconSource: AppIcons.firstPage
                label: qsTr("First page")
                active: root.navigation.first
                tapAction: () => root.goTo(1)
            }
            PagerButton {
                objectName: root.idPrefix + ".previous_page_button"
                iconSource: AppIcons.back
                label: qsTr("Previous page")
                active: root.navigation.previous
                tapAction: () => root.goTo(root.currentPage - 1)
            }
            Repeater {
                model: root.items
                // qmllint disable unqualified
                delegate: PagerButton {
                    required property var modelData
                    readonly property bool ellipsis: modelData === 0

                    objectName: ellipsis ? "" : root.idPrefix + ".page_button." + modelData
                    text: ellipsis ? "\u00B7\u00B7\u00B7" : String(modelData)
                    label: text
                    active: !ellipsis
                    selected: modelData === root.currentPage
                    tapAction: () => root.goTo(modelData === root.currentPage ? 0 : modelData)
                }
                // qmllint enable unqualified
            }
            PagerButton {
                objectName: root.idPrefix + ".next_page_button"
                iconSource: AppIcons.forward
                label: qsTr("Next page")
                active: root.navigation.next
                tapAction: () => root.goTo(root.currentPage + 1)
            }
            PagerButton {
                objectName: root.idPrefix + ".last_page_button"
                iconSource: AppIcons.lastPage
                label: qsTr("Last page")
                active: root.navigation.last
                tapAction: () => root.goTo(root.totalPages)
            }
            Item { Layout.fillWidth: true; visible: !root.stacked }
        }

        RowLayout {
            Layout.alignment: root.stacked ? Qt.AlignHCenter : (Qt.AlignRight | Qt.AlignVCenter)
            spacing: 8

            Text {
                text: qsTr("Rows per page")
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.fontSmall + 1
            }
            AppDropdownChip {
                objectName: root.idPrefix + ".page_size"
                implicitWidth: 76
                implicitHeight: 32
                alwaysUpward: true
                values: root.visibleSizes
                currentValue: root.pageSize
                onChosen: value => {
                    if (typeof root.pageSizeAction === "function")
                        root.pageSizeAction(value)
                }
            }
            Text {
                objectName: root.idPrefix + ".total"
                text: qsTr("/%1 results").arg(root.totalCount)
                textFormat: Text.PlainText
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.fontSmall + 1
            }
        }
    }
}
