#pragma once

// When a recurring analysis runs next, worked out in the participant's own time zone so that
// "every Monday at 09:00" stays at 09:00 local time across daylight-saving changes.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <optional>

namespace ostrel::standin {

enum class Frequency { Daily, Weekly, Biweekly, Monthly };

std::optional<Frequency> parseFrequency(const QString& text);

struct ScheduleRule {
    Frequency frequency = Frequency::Daily;
    QTime time;
    int weekday = 0; // 1 = Monday … 7 = Sunday; weekly and biweekly runs
    QDate anchor;    // first run date: fixes the fortnight parity and the day of the month
    QTimeZone zone;
};

// The rule for a schedule created at `created`: the anchor is the first matching day whose run
// time lies after `created`.
ScheduleRule makeRule(Frequency frequency, QTime time, int weekday, const QTimeZone& zone,
                      const QDateTime& created);

// First run strictly after `after`.
QDateTime nextRunAfter(const ScheduleRule& rule, const QDateTime& after);

} // namespace ostrel::standin
