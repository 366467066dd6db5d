/*
 * Holds the chosen language as optional state, read from the preferences at construction and
 * written back by set(), and derives the code to show. The choice, or the device's locale without
 * one, is matched by language against the supported list, then reduced to a bare code.
 */
#include "ostrel_app/features/settings/locale_notifier.h"

#include "ostrel_app/features/settings/shared_preferences.h"

namespace {
std::optional<QLocale> storedLocale(QSettings& preferences) {
    const QString code = preferences.value(LocaleNotifier::kPreferenceKey).toString();
    if (code.isEmpty()) {
        return std::nullopt;
    }
    // QLocale turns a code it does not know into the C locale, which matches no supported language
    // and so resolves to Spanish.
    return QLocale(code);
}

QString languageCode(const QLocale& locale) {
    return QLocale::languageToCode(locale.language());
}
} // namespace

// The base is initialised first, so the store is read through the parameter before the pointer is
// moved into the member.
LocaleNotifier::LocaleNotifier(std::shared_ptr<QSettings> preferences)
    : StateNotifier(storedLocale(*preferences))
    , m_preferences(std::move(preferences)) {}

void LocaleNotifier::set(const QLocale& locale) {
    setState(locale);
    // The country is dropped here: es_MX is stored as "es", although the state keeps the full
    // locale until the next load.
    m_preferences->setValue(kPreferenceKey, languageCode(locale));
    m_preferences->sync();
}

void LocaleNotifier::toggleEsEn(const QLocale& current) {
    set(current.language() == QLocale::Spanish ? QLocale(QLocale::English)
                                               : QLocale(QLocale::Spanish));
}

const NotifierProvider<LocaleNotifier> localeNotifierProvider(
    QStringLiteral("localeNotifierProvider"),
    [](Ref ref) { return std::make_unique<LocaleNotifier>(ref.watch(sharedPreferencesProvider)); },
    Lifetime::KeepAlive);

QList<QLocale> supportedAppLocales() {
    return {QLocale(QLocale::English), QLocale(QLocale::Spanish)};
}

QLocale resolveAppLocale(const std::optional<QLocale>& locale, const QList<QLocale>& supported) {
    // QLocale::Language is already canonical (an old code such as "iw" maps to Hebrew) and
    // independent of case.
    if (locale) {
        for (const QLocale& candidate : supported) {
            if (candidate.language() == locale->language()) {
                return candidate;
            }
        }
    }
    for (const QLocale& candidate : supported) {
        if (candidate.language() == QLocale::Spanish) {
            return candidate;
        }
    }
    return supported.isEmpty() ? QLocale(QLocale::Spanish) : supported.first();
}

const Provider<QLocale> deviceLocaleProvider(QStringLiteral("deviceLocaleProvider"),
                                             [](Ref) { return QLocale::system(); });

const Provider<QString>
    appLanguageCodeProvider(QStringLiteral("appLanguageCodeProvider"), [](Ref ref) {
        const auto chosen = ref.watch(localeNotifierProvider);
        // The device's locale is watched only while nothing is chosen.
        const QLocale shown = resolveAppLocale(chosen ? chosen : ref.watch(deviceLocaleProvider),
                                               supportedAppLocales());
        return languageCode(shown);
    });
