/*
 * Keeps one translator installed for the application and swaps it when the language changes. The
 * constructor and setLanguage both go through install, which touches the running translator only
 * after the new catalogue has loaded, so a failed load leaves the previous language working. After
 * a successful switch the stored code, the default locale, the change signal and the engine's
 * retranslation follow in that order. The formatting and text methods pass their arguments to the
 * helpers in utils.
 */
#include "ostrel_ui/src/translations.h"

#include "ostrel_ui/src/ui_logging.h"
#include "ostrel_ui/src/utils/backend_message_i18n.h"
#include "ostrel_ui/src/utils/date_format.h"
#include "ostrel_ui/src/utils/language_code.h"
#include "ostrel_ui/src/utils/localized_status.h"
#include "ostrel_ui/src/utils/plural_messages.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>

namespace ostrel::ui {

Translations::Translations(QQmlEngine* engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine) {
    // If the catalogue does not load, m_language stays empty, so a later setLanguage for the same
    // language still tries to install it.
    const QString initial = deviceLanguage();
    if (install(initial)) {
        m_language = initial;
    }
}

Translations::~Translations() {
    // The application holds a bare pointer to the translator, so it is taken out before the member
    // is destroyed.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
    }
}

Translations* Translations::create(QQmlEngine* qmlEngine, QJSEngine*) {
    return new Translations(qmlEngine);
}

Translations* Translations::of(QQmlEngine* engine) {
    int typeId = qmlTypeId("Ostrel.Ui", 1, 0, "Translations");
    if (typeId < 0) {
        // The static module registers its types when an engine first imports it; C++ may ask
        // earlier. Importing it here (rather than registering the types by hand, which makes a
        // second singleton type) keeps one catalogue owner per engine.
        if (!engine->importPathList().contains(QStringLiteral("qrc:/"))) {
            engine->addImportPath(QStringLiteral("qrc:/")); // where the static modules live
        }
        QQmlComponent importer(engine);
        // Compiling the import is what registers the types; the component itself is never
        // instantiated.
        importer.setData("import QtQml\nimport Ostrel.Ui\nQtObject {}\n", QUrl());
        typeId = qmlTypeId("Ostrel.Ui", 1, 0, "Translations");
    }
    // A type id that is still negative means the import did not register the type, and the caller
    // gets null.
    return typeId < 0 ? nullptr : engine->singletonInstance<Translations*>(typeId);
}

QString Translations::deviceLanguage() {
    return canonicalLanguageCode(QLocale::languageToCode(QLocale::system().language())) ==
                   QLatin1String("en")
               ? QStringLiteral("en")
               : QStringLiteral("es");
}

void Translations::setLanguage(const QString& code) {
    if (!isSupportedLanguage(code)) {
        qCWarning(lcUi) << "[Translations] unsupported language" << code;
        return;
    }
    // Codes are compared in canonical form, so "EN" while "en" is active returns without a reload
    // or a signal.
    const QString language = canonicalLanguageCode(code);
    if (language == m_language) {
        return;
    }
    if (!install(language)) {
        return;
    }
    // Stored before the signal, because bindings read language and locale again as it fires.
    m_language = language;
    // Number and date formats in QML (Qt.locale()) follow the UI language.
    QLocale::setDefault(QLocale(language));
    emit languageChanged();
    if (m_engine) {
        m_engine->retranslate();
    }
}

bool Translations::install(const QString& language) {
    auto next = std::make_unique<QTranslator>();
    if (!next->load(QStringLiteral(":/i18n/ostrel_%1.qm").arg(language))) {
        qCWarning(lcUi) << "[Translations] no catalogue for" << language;
        return false;
    }
    // The old translator must leave the application before the assignment below destroys it.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
    }
    m_translator = std::move(next);
    QCoreApplication::installTranslator(m_translator.get());
    return true;
}

QString Translations::formatDateTime(const QDateTime& time) const {
    return ui::formatDateTime(time, locale());
}

QString Translations::weekdayLabel(int weekday) const {
    return ui::weekdayLabel(weekday, locale());
}

QString Translations::localizedStatusLabel(const QString& status) const {
    return ui::localizedStatusLabel(status);
}

QString Translations::translateBackendMessage(const QString& message) const {
    return ui::translateBackendMessage(message);
}

QString Translations::scheduleFeedbackScheduledAndCancelled(int scheduled, int cancelled) const {
    return ui::scheduleFeedbackScheduledAndCancelled(scheduled, cancelled);
}

} // namespace ostrel::ui
