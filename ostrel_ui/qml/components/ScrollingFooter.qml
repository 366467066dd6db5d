import QtQuick
import QtQuick.Controls
import Ostrel.Ui

// The body fills the viewport and the footer sits below it: scrolling past the end of a page
// reveals the footer.
Flickable {
    id: root

    default property alias body: bodyHolder.data
    property alias footer: footerItem

    clip: true
    contentWidth: width
    contentHeight: bodyHolder.height + footerItem.height
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        policy: ScrollBar.AsNeeded
        Accessible.name: qsTr("Scroll the page")
    }

    Item {
        id: bodyHolder
        width: root.width
        height: root.height
    }
    AppFooter {
        id: footerItem
        y: bodyHolder.height
        width: root.width
    }
}
