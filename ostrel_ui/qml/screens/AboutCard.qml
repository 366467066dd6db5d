import QtQuick
import QtQuick.Layouts
import Ostrel.Ui

// One card of the About page: its title, then its rows.
SurfaceCard {
    id: root

    property string title

    spacing: 10
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Text {
        Layout.fillWidth: true
        text: root.title
        font.pixelSize: AppTheme.fontLarge
        font.weight: Font.Bold
        color: AppTheme.textPrimary
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
