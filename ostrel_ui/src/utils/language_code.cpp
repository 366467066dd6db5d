/*
 * Normalises language codes through Qt's locale data and checks them against the supported pair.
 */
#include "ostrel_ui/src/utils/language_code.h"

#include <QLocale>

namespace ostrel::ui {

QString canonicalLanguageCode(const QString& code) {
    const QString lower = code.trimmed().toLower();
    if (lower.isEmpty()) {
        return lower;
    }
    const QLocale::Language language = QLocale::codeToLanguage(lower);
    // Neither value names a real language, so the trimmed, lower-cased input is returned instead
    // of a converted code.
    if (language == QLocale::AnyLanguage || language == QLocale::C) {
        return lower;
    }
    return QLocale::languageToCode(language);
}

bool isSupportedLanguage(const QString& code) {
    const QString canonical = canonicalLanguageCode(code);
    return canonical == QLatin1String("en") || canonical == QLatin1String("es");
}

} // namespace ostrel::ui
