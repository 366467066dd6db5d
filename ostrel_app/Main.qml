import QtQuick
import QtQuick.Controls
import Ostrel.Ui

// OstrelApp: the root view.
ApplicationWindow {
    id: root

    width: 1200
    height: 800
    visible: true
    title: "Solvane"
    color: AppTheme.background
}
