/*
 * Formats times and weekday names with the locale the caller passes in.
 */
#include "ostrel_ui/src/utils/date_format.h"

namespace ostrel::ui {

QString formatDateTime(const QDateTime& time, const QLocale& locale) {
    if (!time.isValid()) {
        return {};
    }
    const QDateTime local = time.toLocalTime();
    // The offset is the one in force at that moment, so summer time counts. The sign is split off
    // before dividing: -210 minutes gives "-", 210 / 60 = 3 and 210 % 60 = 30, hence GMT-03:30.
    const int offsetMinutes = local.offsetFromUtc() / 60;
    const int absMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return locale.toString(local, QStringLiteral("dd MMMM yyyy HH:mm:ss")) +
           QStringLiteral(" GMT%1%2:%3")
               .arg(offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(absMinutes / 60, 2, 10, QLatin1Char('0'))
               .arg(absMinutes % 60, 2, 10, QLatin1Char('0'));
}

QString weekdayLabel(int weekday, const QLocale& locale) {
    if (weekday < 1 || weekday > 7) {
        return {};
    }
    // 1 January 2024 is a Monday.
    return locale.toString(QDate(2024, 1, weekday), QStringLiteral("dddd"));
}

} // namespace ostrel::ui
