import QtQuick
import Ostrel.Ui

// The strip that closes the shell at the bottom, padded by the bottom safe-area inset.
Rectangle {
    id: root

    property real bottomInset: 0

    implicitHeight: 4 + bottomInset
    color: AppTheme.accent
    Accessible.ignored: true
}
