import QtQuick
import QtQuick.Controls
import Ostrel.Ui
import Ostrel.App

// OstrelApp: the root view. Joins the router, theme and the busy overlay; everything it shows
// comes from the app's context.
ApplicationWindow {
    id: root

    width: 1200
    height: 800
    minimumWidth: 320
    minimumHeight: 480
    visible: true
    title: "Solvane"
    color: AppTheme.scaffoldBackground

    Binding {
        target: AppTheme
        property: "textScale"
        value: AppPlatform.textScale
    }

    AppLoadingOverlay {
        anchors.fill: parent
        shown: AppContext.loadingOverlay.visible
        message: AppContext.keyringAsking
                 ? qsTr("Your system keyring is asking for its password. Answer it to finish signing in.")
                 : ""

        RouterView {
            objectName: "router_view"
            anchors.fill: parent
            router: AppContext.router
        }
    }
}
