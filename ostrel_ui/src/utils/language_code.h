#pragma once

#include <QString>

namespace ostrel::ui {

// Lower-case language code with deprecated codes replaced by their current form ("iw" -> "he").
// Qt's locale data carries the CLDR alias table; codes it does not know stay as they are.
QString canonicalLanguageCode(const QString& code);

// True for the two languages the app speaks: "en" and "es" (after canonicalisation).
bool isSupportedLanguage(const QString& code);

} // namespace ostrel::ui
