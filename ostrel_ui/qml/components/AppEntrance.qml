import QtQuick
import Ostrel.Ui

// The kit's entrance: the content fades in and rises 16 px into place when it is created, and
// again on replay(). The content fills this item.
Item {
    id: root

    default property alias content: body.data
    property int duration: 360
    readonly property bool running: reveal.running

    function replay() {
        body.opacity = 0
        shift.y = 16
        reveal.restart()
    }

    Item {
        id: body
        width: root.width
        height: root.height
        opacity: 0
        transform: Translate { id: shift; y: 16 }
    }

    ParallelAnimation {
        id: reveal
        running: true
        NumberAnimation { target: body; property: "opacity"; to: 1; duration: root.duration; easing.type: Easing.OutCubic }
        NumberAnimation { target: shift; property: "y"; to: 0; duration: root.duration; easing.type: Easing.OutCubic }
    }
}
