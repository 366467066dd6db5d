import QtQuick
import QtQuick.Templates as T
import Ostrel.Ui

// A menu anchored to its trigger: below it with a 7 px gap (height limited to 16 px above the
// window's bottom) or, with placement "top", above it (limited to 16 px from the top).
// Tapping outside dismisses it.
T.Popup {
    id: root

    required property Item anchorItem
    property string placement: "bottom"
    property real maxContentHeight: 100000
    property real menuWidth: anchorItem ? anchorItem.width : 200

    // Placed when it opens: the anchor does not move while a menu is up.
    function reposition() {
        if (!anchorItem || !parent)
            return
        const origin = anchorItem.mapToItem(parent, 0, 0)
        const chrome = topPadding + bottomPadding
        const wanted = Math.min(implicitContentHeight, maxContentHeight) + chrome
        if (placement === "top") {
            height = Math.max(0, Math.min(wanted, origin.y - 7 - 16))
            y = origin.y - 7 - height
        } else {
            const top = origin.y + anchorItem.height + 7
            height = Math.max(0, Math.min(wanted, parent.height - 16 - top))
            y = top
        }
        x = Math.max(8, Math.min(origin.x, parent.width - width - 8))
    }

    parent: T.Overlay.overlay
    modal: true
    dim: false
    focus: true
    padding: 6
    closePolicy: T.Popup.CloseOnPressOutside | T.Popup.CloseOnEscape
    width: Math.max(menuWidth, 160)
    onAboutToShow: reposition()
    onImplicitContentHeightChanged: if (visible) reposition()

    T.Overlay.modal: Item {
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Dismiss menu")
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 90 }
    }

    background: Rectangle {
        radius: AppTheme.radius
        color: AppTheme.surface
        border.color: AppTheme.border
        border.width: 1
    }
}
