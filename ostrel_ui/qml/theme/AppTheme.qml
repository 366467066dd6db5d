pragma Singleton
import QtQuick

// Colours and metrics of the one (dark) theme.
QtObject {
    readonly property color background: "#0f1720"
    readonly property color surface: "#17212b"
    readonly property color textPrimary: "#e8eef4"
    readonly property color textSecondary: "#9fb0c0"
    readonly property color accent: "#3fb6a8"
}
