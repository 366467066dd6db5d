import QtQuick
import QtQuick.Templates as T
import Ostrel.Ui

// A select over a list of values. Reports the picked value through `chosen`. With
// `mobileUpwardPlacement` the menu opens above the chip on compact layouts. From the keyboard:
// Space opens it, the arrows move over the values from the current one, Enter or Space picks.
Item {
    id: root

    property var values: []
    property var labelFor: value => String(value)
    // What the closed chip shows for the current value; labelFor when unset.
    property var triggerLabelFor: null
    property real menuWidth: 0
    property var currentValue: undefined
    property string placeholder
    property url leadingIcon
    property bool mobileUpwardPlacement: false
    // Opens above the chip on every layout.
    property bool alwaysUpward: false
    property real menuMaxHeight: 320
    property bool disabled: false

    signal chosen(var value)

    readonly property bool hasValue: currentValue !== undefined && currentValue !== null
    readonly property string placement:
        alwaysUpward || (mobileUpwardPlacement && AppLayout.isCompact(Window.width)) ? "top" : "bottom"

    implicitWidth: trigger.implicitWidth
    implicitHeight: trigger.implicitHeight
    opacity: disabled ? 0.5 : 1

    AppSelectTrigger {
        id: trigger
        objectName: root.objectName + ".trigger"
        anchors.fill: parent
        enabled: !root.disabled
        valueText: !root.hasValue ? ""
                   : typeof root.triggerLabelFor === "function" ? root.triggerLabelFor(root.currentValue) // qmllint disable type
                   : root.labelFor(root.currentValue)
        placeholder: root.placeholder
        leadingIcon: root.leadingIcon
        open: menu.opened
        tapAction: () => menu.open()
    }

    AppSelectMenu {
        id: menu
        objectName: root.objectName + ".menu"
        anchorItem: trigger
        placement: root.placement
        maxContentHeight: root.menuMaxHeight
        menuWidth: root.menuWidth > 0 ? root.menuWidth : trigger.width
        onAboutToShow: list.currentIndex = root.hasValue ? root.values.indexOf(root.currentValue) : -1

        contentItem: ListView {
            id: list

            function pick() {
                if (currentIndex < 0 || currentIndex >= root.values.length)
                    return
                menu.close()
                root.chosen(root.values[currentIndex])
            }

            implicitHeight: contentHeight
            clip: true
            model: root.values
            boundsBehavior: Flickable.StopAtBounds
            focus: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            Keys.onReturnPressed: pick()
            Keys.onEnterPressed: pick()
            Keys.onSpacePressed: pick()
            // qmllint disable unqualified
            delegate: T.ItemDelegate {
                id: option
                required property var modelData
                required property int index
                readonly property bool selected: root.hasValue && modelData === root.currentValue

                objectName: root.objectName + ".option." + index
                width: ListView.view.width
                implicitHeight: 36
                hoverEnabled: true
                Accessible.role: Accessible.MenuItem
                Accessible.name: text
                text: root.labelFor(modelData)
                Accessible.onPressAction: if (option.enabled) option.clicked()
                onClicked: {
                    menu.close()
                    root.chosen(modelData)
                }
                background: Rectangle {
                    radius: 6
                    color: option.hovered || option.visualFocus || option.ListView.isCurrentItem
                           ? AppTheme.accentSoft : "transparent"
                }
                contentItem: Row {
                    spacing: 8
                    leftPadding: 10
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        // Long labels end in an ellipsis rather than run out of the menu.
                        width: Math.min(implicitWidth, option.width - 44)
                        elide: Text.ElideRight
                        text: option.text
                        textFormat: Text.PlainText
                        color: option.selected ? AppTheme.accent : AppTheme.textPrimary
                        font.pixelSize: AppTheme.fontBody
                        font.weight: option.selected ? Font.DemiBold : Font.Normal
                    }
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: option.selected
                        source: AppIcons.check
                        size: 14
                        color: AppTheme.accent
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
