import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// A secondary and a primary button side by side, 10 px apart.
RowLayout {
    id: root

    property string secondaryText
    property string primaryText
    property var secondaryAction: null
    property var primaryAction: null
    property string secondaryObjectName
    property string primaryObjectName
    property bool primaryLoading: false
    property bool primaryDisabled: false

    spacing: 10
    Layout.fillWidth: true
    Layout.topMargin: 8

    AppButton {
        objectName: root.secondaryObjectName
        Layout.fillWidth: true
        variant: "secondary"
        text: root.secondaryText
        tapAction: root.secondaryAction
    }
    AppButton {
        objectName: root.primaryObjectName
        Layout.fillWidth: true
        variant: "primary"
        text: root.primaryText
        tapAction: root.primaryAction
        loading: root.primaryLoading
        disabled: root.primaryDisabled
    }
}
