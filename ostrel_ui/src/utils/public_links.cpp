/*
 * Builds the public page addresses from one base, so a change of host is made in site alone.
 */
#include "ostrel_ui/src/utils/public_links.h"

namespace ostrel::ui {

QString PublicLinks::site() {
    return QStringLiteral("https://solvane.example");
}

// The legal pages exist in Spanish only.
QString PublicLinks::legalNotice() const {
    return site() + QStringLiteral("/es/aviso-legal");
}

QString PublicLinks::privacyPolicy() const {
    return site() + QStringLiteral("/es/politica-de-privacidad");
}

QString PublicLinks::cookiePolicy() const {
    return site() + QStringLiteral("/es/politica-de-cookies");
}

QString PublicLinks::termsAndConditions() const {
    return site() + QStringLiteral("/es/terminos-y-condiciones");
}

QString PublicLinks::website(const QString& languageCode) const {
    // Only the case is changed: the code is neither trimmed nor canonicalised, so callers pass it
    // in its final spelling.
    return site() + QLatin1Char('/') + languageCode.toLower();
}

} // namespace ostrel::ui
