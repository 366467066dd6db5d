import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// The wave's progress over its modules: "3/5" and a bar filled to that share.
ColumnLayout {
    id: root

    required property int done
    required property int total

    readonly property real fraction: total < 1 ? 0 : Math.max(0, Math.min(1, done / total))

    objectName: "questionnaire_modules.current_wave"
    spacing: 8
    Accessible.role: Accessible.ProgressBar
    Accessible.name: done + "/" + total

    Row {
        Text {
            id: doneText
            objectName: root.objectName + ".done"
            text: root.done
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Text {
            anchors.baseline: doneText.baseline
            text: "/" + root.total
            font.pixelSize: AppTheme.fontLarge
            color: AppTheme.textSecondary
        }
    }
    Rectangle {
        objectName: root.objectName + ".bar"
        readonly property real fraction: root.fraction
        Layout.fillWidth: true
        implicitHeight: 8
        radius: 4
        color: AppTheme.border

        Rectangle {
            width: parent.width * root.fraction
            height: parent.height
            radius: 4
            color: AppTheme.accent
        }
    }
}
