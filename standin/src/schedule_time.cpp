/*
 * Turns a schedule choice into a rule with an anchor date, then derives run times from that rule.
 * Days are stepped on the local calendar and become UTC instants only in at(), which keeps the
 * wall-clock hour steady. makeRule() fixes the anchor once; nextRunAfter() stores nothing, so
 * equal arguments give equal answers.
 */
#include "standin/src/schedule_time.h"

namespace ostrel::standin {

namespace {

QDateTime at(const QDate& date, const ScheduleRule& rule) {
    return QDateTime(date, rule.time, rule.zone).toUTC();
}

QDate monthlyDate(int year, int month, int day) {
    const QDate first(year, month, 1);
    // A day past the end of the month becomes its last day: 31 gives 30 in April.
    return QDate(year, month, std::min(day, first.daysInMonth()));
}

} // namespace

std::optional<Frequency> parseFrequency(const QString& text) {
    if (text == QLatin1String("daily")) {
        return Frequency::Daily;
    }
    if (text == QLatin1String("weekly")) {
        return Frequency::Weekly;
    }
    if (text == QLatin1String("biweekly")) {
        return Frequency::Biweekly;
    }
    if (text == QLatin1String("monthly")) {
        return Frequency::Monthly;
    }
    return std::nullopt;
}

ScheduleRule makeRule(Frequency frequency, QTime time, int weekday, const QTimeZone& zone,
                      const QDateTime& created) {
    ScheduleRule rule{frequency, time, weekday, {}, zone};
    const QDate today = created.toTimeZone(zone).date();
    if (rule.weekday < 1 || rule.weekday > 7) {
        rule.weekday = today.dayOfWeek();
    }
    rule.anchor = today;
    if (frequency == Frequency::Monthly) {
        return rule; // the day of the month is the creation day
    }
    // Weekly runs (and the first of the fortnightly ones) fall on the chosen weekday.
    QDate day = today;
    while (frequency != Frequency::Daily && day.dayOfWeek() != rule.weekday) {
        day = day.addDays(1);
    }
    if (at(day, rule) <= created) {
        // For Mondays at 09:00, created on a Monday at 10:00, the anchor moves to the next Monday.
        // Fortnightly rules also move by 7, since their parity starts only at the anchor.
        day = day.addDays(frequency == Frequency::Daily ? 1 : 7);
    }
    rule.anchor = day;
    return rule;
}

QDateTime nextRunAfter(const ScheduleRule& rule, const QDateTime& after) {
    const QDate today = after.toTimeZone(rule.zone).date();
    switch (rule.frequency) {
    case Frequency::Daily:
        for (QDate day = today.addDays(-1);; day = day.addDays(1)) {
            if (at(day, rule) > after) {
                return at(day, rule);
            }
        }
    case Frequency::Weekly:
    case Frequency::Biweekly: {
        const int step = rule.frequency == Frequency::Weekly ? 7 : 14;
        QDate day = rule.anchor;
        if (day < today) {
            // Whole steps keep the parity: anchor the 1st, today the 20th, step 14 gives 19 / 14 =
            // 1 step, the 15th; the loop below then reaches the 29th.
            day = day.addDays((day.daysTo(today) / step) * step);
        }
        while (at(day, rule) <= after) {
            day = day.addDays(step);
        }
        return at(day, rule);
    }
    case Frequency::Monthly: {
        QDate month(today.year(), today.month(), 1);
        month = month.addMonths(-1);
        for (;; month = month.addMonths(1)) {
            // Built from the anchor's day each time, so a 31st cut to 30 in April is 31 again in
            // May.
            const QDate day = monthlyDate(month.year(), month.month(), rule.anchor.day());
            if (day >= rule.anchor && at(day, rule) > after) {
                return at(day, rule);
            }
        }
    }
    }
    return {};
}

} // namespace ostrel::standin
