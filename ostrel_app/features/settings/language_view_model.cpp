#include "ostrel_app/features/settings/language_view_model.h"

#include "ostrel_app/features/settings/locale_notifier.h"

LanguageViewModel::LanguageViewModel(QObject* parent)
    : ViewModel(parent) {}

void LanguageViewModel::attach(ProviderContainer&) {
    watch(appLanguageCodeProvider, [this](const QString& code) {
        if (code != m_languageCode) {
            m_languageCode = code;
            emit languageCodeChanged();
        }
    });
}

void LanguageViewModel::toggleLanguage() {
    if (ProviderContainer* c = container()) {
        c->notifier(localeNotifierProvider).toggleEsEn(QLocale(m_languageCode));
    }
}
