pragma Singleton
import QtQuick

// Names of the vendored symbolic icons (Adwaita), resolved inside this module's resources.
QtObject {
    function url(name: string): url {
        return "qrc:/Ostrel/Ui/assets/icons/" + name + "-symbolic.svg"
    }

    readonly property url menu: url("open-menu")
    readonly property url close: url("window-close")
    readonly property url back: url("go-previous")
    readonly property url forward: url("go-next")
    readonly property url help: url("help-browser")
    readonly property url chevronDown: url("pan-down")
    readonly property url chevronUp: url("pan-up")
    readonly property url check: url("object-select")
    readonly property url calendar: url("x-office-calendar")
    readonly property url user: url("avatar-default")
    readonly property url signOut: url("system-log-out")
    readonly property url language: url("preferences-desktop-locale")
    readonly property url questionnaires: url("x-office-document")
    readonly property url rewards: url("starred")
    readonly property url analysis: url("security-high")
    readonly property url device: url("computer")
    readonly property url success: url("emblem-ok")
    readonly property url error: url("dialog-error")
    readonly property url ticket: url("user-bookmarks")
    readonly property url ticketEarned: url("starred")
    readonly property url ticketOpen: url("non-starred")
    readonly property url image: url("image-x-generic")
    readonly property url trash: url("user-trash")
    readonly property url edit: url("document-edit")
    readonly property url warning: url("dialog-warning")
    readonly property url firstPage: url("go-first")
    readonly property url lastPage: url("go-last")
}
