#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace ostrel::ui {

// "05 March 2025 14:03:07 GMT+01:00": local time, month names of the locale, the local offset.
QString formatDateTime(const QDateTime& time, const QLocale& locale);

// Full weekday name for 1 (Monday) to 7 (Sunday); empty outside that range.
QString weekdayLabel(int weekday, const QLocale& locale);

} // namespace ostrel::ui
