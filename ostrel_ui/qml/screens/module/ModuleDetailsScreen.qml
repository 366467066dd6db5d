import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// One module, one question at a time: the navigator of every question's state, the current
// question and Previous / Next / Finish. Stacked on compact and tablet windows, two columns
// on wide ones. Everything comes in as inputs; every change goes out as a signal.
Item {
    id: root

    required property string title
    // The current question (keys in question_view_data.h); ignored while there are none.
    required property var question
    required property var navigator
    required property string noticeText
    required property bool canGoPrevious
    required property bool canGoNext
    required property bool canFinish
    property string navigatorTourKey
    property string questionTourKey

    readonly property string sizeClass: AppLayout.sizeClass(Window.width)
    readonly property bool desktop: sizeClass === "expanded"
    readonly property bool hasQuestions: navigator.length > 0

    signal backRequested()
    signal previousRequested()
    signal nextRequested()
    signal finishRequested()
    signal singleChosen(int option)
    signal multipleChanged(var options)
    signal dropdownChosen(int option)
    signal matrixChanged(int row, int column)
    signal fieldEdited(int fieldNumber, string text)
    signal optionTextEdited(int option, string text)

    objectName: "module_details.root"
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Module questions")

    // The window's back key asks like the header's back button.
    Keys.onBackPressed: root.backRequested()

    // QuestionView builds a fresh control whenever another question becomes current.
    // qmllint disable unqualified
    Component {
        id: questionArea

        QuestionView {
            question: root.question
            compact: root.sizeClass === "compact"
            noticeText: root.noticeText
            onSingleChosen: option => root.singleChosen(option)
            onMultipleChanged: options => root.multipleChanged(options)
            onDropdownChosen: option => root.dropdownChosen(option)
            onMatrixChanged: (row, column) => root.matrixChanged(row, column)
            onFieldEdited: (fieldNumber, text) => root.fieldEdited(fieldNumber, text)
            onOptionTextEdited: (option, text) => root.optionTextEdited(option, text)
        }
    }
    // qmllint enable unqualified

    PageHeader {
        id: header
        objectName: "module_details.header"
        x: 16
        y: 24
        width: parent.width - 32
        title: root.title
        backAction: () => root.backRequested()
    }

    AppNotice {
        objectName: "questionnaires.notice"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        visible: !root.hasQuestions
        text: qsTr("No questionnaires")
    }

    // One layout at a time, so every identifier names one element on screen.
    // Wide windows: navigator and notice on the left, the question on the right.
    Loader {
        active: root.hasQuestions && root.desktop
        anchors.top: header.bottom
        anchors.topMargin: 24
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        sourceComponent: desktopLayout
    }
    // Compact and tablet windows: everything in one scrolling column.
    Loader {
        active: root.hasQuestions && !root.desktop
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: stackedLayout
    }

    // qmllint disable unqualified
    Component {
        id: desktopLayout

        RowLayout {
            objectName: "module_details.desktop_layout"
            spacing: 24

            ColumnLayout {
                Layout.preferredWidth: 336
                Layout.maximumWidth: 336
                Layout.fillHeight: true
                spacing: 16

                Flickable {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentHeight: desktopNavigator.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true

                    QuestionNavigator {
                        id: desktopNavigator
                        width: parent.width
                        entries: root.navigator
                        tourKey: root.navigatorTourKey
                    }
                }
                ModuleNoticeBanner {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 16
                }
            }
            Rectangle {
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                color: AppTheme.border
            }
            Flickable {
                id: desktopScroll
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentHeight: desktopQuestion.implicitHeight + 24
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                ColumnLayout {
                    id: desktopQuestion
                    width: desktopScroll.width
                    spacing: 24

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 16

                        QuestionNavButton {
                            objectName: "module_details.previous_button"
                            Layout.preferredWidth: 188
                            Layout.alignment: Qt.AlignTop
                            text: qsTr("Previous")
                            leadingIcon: AppIcons.back
                            allowed: root.canGoPrevious
                            action: () => root.previousRequested()
                        }
                        Loader {
                            Layout.fillWidth: true
                            active: root.desktop && root.hasQuestions
                            sourceComponent: questionArea
                            property string tourKey: root.questionTourKey
                        }
                        QuestionNavButton {
                            objectName: "module_details.next_button"
                            Layout.preferredWidth: 204
                            Layout.alignment: Qt.AlignTop
                            text: qsTr("Next")
                            trailingIcon: AppIcons.forward
                            allowed: root.canGoNext
                            action: () => root.nextRequested()
                        }
                    }
                    QuestionNavButton {
                        objectName: "module_details.finish_survey_button"
                        Layout.preferredWidth: 248
                        Layout.alignment: Qt.AlignRight
                        text: qsTr("Finish module")
                        allowed: root.canFinish
                        action: () => root.finishRequested()
                    }
                }
            }
        }
    }
    Component {
        id: stackedLayout

        Flickable {
            id: stackedScroll
            objectName: root.sizeClass === "compact" ? "module_details.mobile_layout"
                                                     : "module_details.tablet_layout"
            contentHeight: stacked.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ColumnLayout {
                id: stacked
                x: 16
                width: stackedScroll.width - 32
                spacing: 16

                ModuleNoticeBanner { Layout.fillWidth: true }
                QuestionNavigator {
                    Layout.fillWidth: true
                    entries: root.navigator
                    tourKey: root.navigatorTourKey
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: AppTheme.border
                }
                Loader {
                    Layout.fillWidth: true
                    active: !root.desktop && root.hasQuestions
                    sourceComponent: questionArea
                    property string tourKey: root.questionTourKey
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 16

                    QuestionNavButton {
                        objectName: "module_details.previous_button"
                        text: qsTr("Previous")
                        leadingIcon: AppIcons.back
                        allowed: root.canGoPrevious
                        action: () => root.previousRequested()
                    }
                    QuestionNavButton {
                        objectName: "module_details.next_button"
                        text: qsTr("Next")
                        trailingIcon: AppIcons.forward
                        allowed: root.canGoNext
                        action: () => root.nextRequested()
                    }
                }
                QuestionNavButton {
                    objectName: "module_details.finish_survey_button"
                    Layout.fillWidth: root.sizeClass === "compact"
                    Layout.alignment: Qt.AlignRight
                    Layout.preferredWidth: root.sizeClass === "compact" ? -1 : 248
                    text: qsTr("Finish module")
                    allowed: root.canFinish
                    action: () => root.finishRequested()
                }
            }
        }
    }
    // qmllint enable unqualified
}
