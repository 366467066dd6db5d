/*
 * Passes the app language both ways between the providers and the UI catalogue. A code from the
 * provider is stored and handed to the catalogue, while a switch made in the catalogue goes to the
 * locale notifier and returns through the provider. The stored code is what both directions
 * compare with, and this ends the circle.
 */
#include "ostrel_app/features/settings/language_view_model.h"

#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_ui/src/translations.h"

#include <QQmlEngine>

LanguageViewModel::LanguageViewModel(QObject* parent)
    : ViewModel(parent) {}

void LanguageViewModel::attach(ProviderContainer& container) {
    QQmlEngine* engine = qmlEngine(this);
    ostrel::ui::Translations* translations =
        engine ? ostrel::ui::Translations::of(engine) : nullptr;
    watch(appLanguageCodeProvider, [this, translations](const QString& code) {
        const bool changed = code != m_languageCode;
        // Stored before the catalogue is switched, so that a languageChanged emitted by
        // setLanguage finds an equal code and writes nothing back as a choice.
        m_languageCode = code;
        if (translations) {
            translations->setLanguage(code);
        }
        if (changed) {
            emit languageCodeChanged();
        }
    });
    if (translations) {
        // Kit controls (the signed-out pages' language menu) switch the catalogue directly: that
        // switch is the user's choice too, kept like any other.
        QPointer<ProviderContainer> c = &container;
        connect(translations, &ostrel::ui::Translations::languageChanged, this,
                [this, c, translations] {
                    const QString shown = translations->language();
                    if (c && !shown.isEmpty() && shown != m_languageCode) {
                        c->notifier(localeNotifierProvider).set(QLocale(shown));
                    }
                });
    }
}

void LanguageViewModel::toggleLanguage() {
    if (ProviderContainer* c = container()) {
        c->notifier(localeNotifierProvider).toggleEsEn(QLocale(m_languageCode));
    }
}
