import QtQuick
import QtQuick.Controls.impl as Impl
import Ostrel.Ui

// A tinted symbolic icon.
Impl.IconImage {
    id: root

    property real size: 18

    sourceSize.width: size
    sourceSize.height: size
    width: size
    height: size
    color: AppTheme.textPrimary
    fillMode: Image.PreserveAspectFit
}
