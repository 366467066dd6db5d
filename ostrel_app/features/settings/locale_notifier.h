#pragma once

#include "ostrel_app/core/providers/provider.h"

#include <QList>
#include <QLocale>
#include <QSettings>

#include <memory>
#include <optional>

// The language the user chose (none: follow the device), kept in the preferences store.
class LocaleNotifier : public StateNotifier<std::optional<QLocale>> {
public:
    static inline const QString kPreferenceKey = QStringLiteral("app_locale");

    explicit LocaleNotifier(std::shared_ptr<QSettings> preferences);

    void set(const QLocale& locale);
    // Switches to English when `current` (the language shown now) is Spanish, else to Spanish.
    void toggleEsEn(const QLocale& current);

private:
    std::shared_ptr<QSettings> m_preferences;
};

extern const NotifierProvider<LocaleNotifier> localeNotifierProvider;

// English, then Spanish.
QList<QLocale> supportedAppLocales();

// The supported locale with the same language (country ignored), else Spanish when supported,
// else Spanish for an empty list, else the first supported one.
QLocale resolveAppLocale(const std::optional<QLocale>& locale, const QList<QLocale>& supported);

// The device's current locale; tests override it.
extern const Provider<QLocale> deviceLocaleProvider;

// "en" or "es": the chosen language, else the device's, resolved against the supported ones.
extern const Provider<QString> appLanguageCodeProvider;
