/*
 * Treats Set-Cookie headers as plain text. The matching header values are joined into one
 * comma-separated string, and the two lookups then search that string with a pattern built from
 * the escaped cookie name. Neither lookup keeps state, and both give nullopt when nothing fits.
 */
#include "ostrel_app/core/set_cookie.h"

#include <QRegularExpression>
#include <QStringList>

namespace ostrel {

QString setCookieHeader(const QMap<QString, QString>& headers) {
    QStringList values;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().toLower() == u"set-cookie") {
            values.append(it.value());
        }
    }
    return values.join(QLatin1Char(','));
}

std::optional<QString> cookieValue(const QString& header, const QString& name) {
    // The name must follow the start, a semicolon or a comma, so a search for "id" does not hit
    // "sid=1". The value needs at least one character, so "id=;" gives nullopt.
    const QRegularExpression pattern(QStringLiteral("(?:^|;\\s*|,\\s*)") +
                                     QRegularExpression::escape(name) +
                                     QStringLiteral("=([^;,]+)"));
    const QRegularExpressionMatch match = pattern.match(header);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).trimmed();
}

std::optional<QDateTime> cookieExpiry(const QString& header, const QString& name,
                                      const QDateTime& now) {
    const QRegularExpression start(QStringLiteral("(?:^|;\\s*|,\\s*)") +
                                   QRegularExpression::escape(name) + QLatin1Char('='));
    const QRegularExpressionMatch found = start.match(header);
    if (!found.hasMatch()) {
        return std::nullopt;
    }
    QString rest = header.mid(found.capturedEnd());
    // A comma ends this cookie only when a name and "=" follow. The comma in "Expires=Wed, 21 Oct
    // 2026" is passed over, because "21" is followed by a space.
    static const QRegularExpression nextCookie(QStringLiteral(",\\s*[A-Za-z0-9_\\-]+="));
    const QRegularExpressionMatch next = nextCookie.match(rest);
    if (next.hasMatch()) {
        rest.truncate(next.capturedStart());
    }
    static const QRegularExpression maxAge(QStringLiteral("Max-Age=(\\d+)"));
    const QRegularExpressionMatch age = maxAge.match(rest);
    if (!age.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 seconds = age.captured(1).toLongLong(&ok);
    // A digit run too large for 64 bits fails the conversion and counts as no expiry.
    if (!ok) {
        return std::nullopt;
    }
    return now.toUTC().addSecs(seconds);
}

} // namespace ostrel
