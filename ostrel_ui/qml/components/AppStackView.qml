import QtQuick
import QtQuick.Controls
import Ostrel.Ui

// A StackView with the app's page transition: 240 ms in all, the old page fades out during
// the first half (ease-in), the new one fades in during the second half (ease-out), both over
// the scaffold background.
StackView {
    id: root

    readonly property int half: AppTheme.pageTransitionMs / 2

    background: Rectangle { color: AppTheme.scaffoldBackground }

    pushEnter: enterTransition
    popEnter: enterTransition
    replaceEnter: enterTransition
    pushExit: exitTransition
    popExit: exitTransition
    replaceExit: exitTransition

    property Transition enterTransition: Transition {
        SequentialAnimation {
            PropertyAction { property: "opacity"; value: 0 }
            PauseAnimation { duration: root.half }
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: root.half; easing.type: Easing.OutQuad }
        }
    }
    property Transition exitTransition: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: root.half; easing.type: Easing.InQuad }
    }
}
