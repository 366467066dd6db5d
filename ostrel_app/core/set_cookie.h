#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

namespace ostrel {

// Values of every header named "set-cookie" (any case), joined with ",".
QString setCookieHeader(const QMap<QString, QString>& headers);

// The value of cookie `name` in a joined set-cookie header, trimmed; none when absent.
std::optional<QString> cookieValue(const QString& header, const QString& name);

// `now` plus the Max-Age of cookie `name`; none without a usable Max-Age.
std::optional<QDateTime> cookieExpiry(const QString& header, const QString& name,
                                      const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace ostrel
