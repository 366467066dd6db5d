import QtQuick
import Ostrel.Ui
import Ostrel.App

// /settings: the About page over its view model.
Item {
    id: root

    objectName: "settings.page"

    AboutViewModel {
        id: vm
    }

    SettingsScreen {
        anchors.fill: parent
        companyName: vm.companyName
        taxId: vm.taxId
        contactEmail: vm.contactEmail
        phone: vm.phone
        appName: vm.appName
        version: vm.version
        releaseDate: vm.releaseDate
        onLinkRequested: kind => vm.openLink(kind)
    }
}
