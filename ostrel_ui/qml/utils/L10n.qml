pragma Singleton
import QtQuick
import Ostrel.Ui

// Display helpers for bindings. Each reads Translations.language so a binding that calls it is
// re-evaluated when the language changes (QQmlEngine::retranslate only reaches qsTr calls).
QtObject {
    function formatDateTime(time: date): string {
        return Translations.language.length ? Translations.formatDateTime(time) : ""
    }

    function weekdayLabel(weekday: int): string {
        return Translations.language.length ? Translations.weekdayLabel(weekday) : ""
    }

    function localizedStatusLabel(status: string): string {
        return Translations.language.length ? Translations.localizedStatusLabel(status) : ""
    }

    function translateBackendMessage(message: string): string {
        return Translations.language.length ? Translations.translateBackendMessage(message) : message
    }

    function scheduleFeedbackScheduledAndCancelled(scheduled: int, cancelled: int): string {
        return Translations.language.length
                ? Translations.scheduleFeedbackScheduledAndCancelled(scheduled, cancelled) : ""
    }
}
