import QtQuick
import Ostrel.Ui

// The note under forms whose fields are marked with "*".
Text {
    text: qsTr("* Required fields")
    color: AppTheme.textMuted
    font.pixelSize: AppTheme.fontSmall
    wrapMode: Text.Wrap
}
