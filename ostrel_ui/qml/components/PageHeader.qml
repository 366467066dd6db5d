import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// Title row of a page with an optional back button and the guided-tour button. On compact
// layouts the tour button moves below the title row, right-aligned.
ColumnLayout {
    id: root

    property string title
    property var backAction: null
    property var tourAction: null
    // Extra controls at the end of the title row.
    default property alias trailing: trailingRow.data

    readonly property bool compact: AppLayout.isCompact(Window.width)

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        AppIconButton {
            objectName: root.objectName + ".back_button"
            visible: typeof root.backAction === "function"
            iconSource: AppIcons.back
            label: qsTr("Back")
            iconColor: AppTheme.textPrimary
            tapAction: root.backAction
        }
        Text {
            objectName: root.objectName + ".title"
            Layout.fillWidth: true
            text: root.title
            // Titles can come from the service (a wave's name): never read as markup.
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            id: trailingRow
            spacing: 8
        }
        Loader {
            active: !root.compact && typeof root.tourAction === "function"
            sourceComponent: tourButton
        }
    }
    Loader {
        Layout.alignment: Qt.AlignRight
        active: root.compact && typeof root.tourAction === "function"
        visible: active
        sourceComponent: tourButton
    }

    // qmllint disable unqualified
    Component {
        id: tourButton
        AppButton {
            objectName: root.objectName + ".tour_button"
            text: qsTr("Guide")
            leadingIcon: AppIcons.help
            tapAction: root.tourAction
        }
    }
    // qmllint enable unqualified
}
