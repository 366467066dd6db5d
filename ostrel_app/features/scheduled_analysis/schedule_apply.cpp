#include "ostrel_app/features/scheduled_analysis/schedule_apply.h"

namespace ostrel {

QList<ScheduleChoice> scheduleChoicesFromVariant(const QVariantList& list) {
    QList<ScheduleChoice> choices;
    for (const QVariant& entry : list) {
        const QVariantMap map = entry.toMap();
        const QString name = map.value(QStringLiteral("frequency")).toString();
        if (name != QLatin1String("daily") && name != QLatin1String("weekly") &&
            name != QLatin1String("biweekly") && name != QLatin1String("monthly")) {
            continue;
        }
        ScheduleChoice choice;
        choice.frequency = scanFrequencyFromString(name);
        choice.time = QTime(map.value(QStringLiteral("hour")).toInt(),
                            map.value(QStringLiteral("minute")).toInt());
        const int weekday = map.value(QStringLiteral("weekday")).toInt();
        if (weekday >= 1 && weekday <= 7) {
            choice.weekday = weekday;
        }
        choices.append(choice);
    }
    return choices;
}

QVariantList scheduleChoicesToVariant(const QList<ScheduleChoice>& choices) {
    QVariantList list;
    for (const ScheduleChoice& choice : choices) {
        const QTime time = choice.time.value_or(QTime(0, 0));
        list.append(QVariantMap{{QStringLiteral("frequency"), toWireString(choice.frequency)},
                                {QStringLiteral("hour"), time.hour()},
                                {QStringLiteral("minute"), time.minute()},
                                {QStringLiteral("weekday"), choice.weekday.value_or(0)}});
    }
    return list;
}

// Replaced by the schedule feature's implementation; until then applying does nothing.
QCoro::Task<ScheduleApplyFeedback> applySchedules(ProviderContainer&, QList<ScheduleChoice>) {
    co_return ScheduleApplyFeedback{};
}

} // namespace ostrel
