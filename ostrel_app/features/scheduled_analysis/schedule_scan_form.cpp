/*
 * Holds the choices of the schedule dialog and converts them between the QML form, where
 * frequencies are wire names, and typed ScheduleChoice values. Opening the form copies the current
 * schedules into slots indexed by frequency and records the resulting selections as the starting
 * point. The setters change those slots, and selections() rebuilds the list from them each time,
 * so the result and canConfirm follow directly from the slots. ScheduleScanForm adds name lookup
 * and the changed signal around ScheduleScanFormState.
 */
#include "ostrel_app/features/scheduled_analysis/schedule_scan_form.h"

#include "ostrel_app/features/scheduled_analysis/schedule_apply.h"

#include <QCoreApplication>

namespace ostrel {

QString scanFrequencyLabel(ScanFrequency frequency) {
    switch (frequency) {
    case ScanFrequency::weekly:
        return QCoreApplication::translate("ScanFrequencyLabel", "Weekly");
    case ScanFrequency::biweekly:
        return QCoreApplication::translate("ScanFrequencyLabel", "Biweekly");
    case ScanFrequency::monthly:
        return QCoreApplication::translate("ScanFrequencyLabel", "Monthly");
    // Daily leaves the switch and shares the final return, which also gives the function a result
    // for a value outside the enum.
    case ScanFrequency::daily:
        break;
    }
    return QCoreApplication::translate("ScanFrequencyLabel", "Daily");
}

ScheduleScanFormState ScheduleScanFormState::open(const QList<ScheduleChoice>& current) {
    ScheduleScanFormState state;
    for (const ScheduleChoice& schedule : current) {
        const int i = index(schedule.frequency);
        // If two schedules have the same frequency, they share one slot: the later time and
        // weekday win, and a missing value does not erase an earlier one.
        state.ticked[i] = true;
        if (schedule.time) {
            state.times[i] = schedule.time;
        }
        if (schedule.weekday) {
            state.weekdays[i] = schedule.weekday;
        }
    }
    // Taken through selections() and not copied from current, so both sides of canConfirm are
    // normalised alike. A weekly schedule stored at 10:00 without a weekday becomes 09:00 on day 1
    // here and in later selections, so opening the form alone counts as no change.
    state.initial = state.selections();
    return state;
}

void ScheduleScanFormState::toggle(ScanFrequency frequency) {
    // Time and weekday stay in their slots, so unticking and ticking again restores the same
    // selection and canConfirm turns false again.
    ticked[index(frequency)] = !ticked[index(frequency)];
}

QTime ScheduleScanFormState::dailyTime() const {
    return times[index(ScanFrequency::daily)].value_or(QTime(0, 0));
}

void ScheduleScanFormState::setDailyHour(int hour) {
    if (hour >= 0 && hour <= 23) {
        // The other half comes from dailyTime(), so an unset time starts at 00:00: hour 7 gives
        // 07:00, and minute 30 after that gives 07:30. Out-of-range values leave the slot alone.
        times[index(ScanFrequency::daily)] = QTime(hour, dailyTime().minute());
    }
}

void ScheduleScanFormState::setDailyMinute(int minute) {
    if (minute >= 0 && minute <= 59) {
        times[index(ScanFrequency::daily)] = QTime(dailyTime().hour(), minute);
    }
}

int ScheduleScanFormState::weekday(ScanFrequency frequency) const {
    return weekdays[index(frequency)].value_or(1);
}

void ScheduleScanFormState::setWeekday(ScanFrequency frequency, int weekday) {
    // Days run from 1 for Monday to 7 for Sunday, as in Qt; anything else keeps the stored day.
    if (weekday >= 1 && weekday <= 7) {
        weekdays[index(frequency)] = weekday;
    }
}

QList<ScheduleChoice> ScheduleScanFormState::selections() const {
    QList<ScheduleChoice> choices;
    for (const ScanFrequency frequency : kScanFrequencies) {
        if (!isTicked(frequency)) {
            continue;
        }
        ScheduleChoice choice;
        choice.frequency = frequency;
        // The service runs every schedule but the daily one at 09:00.
        choice.time = frequency == ScanFrequency::daily ? dailyTime() : QTime(9, 0);
        // Daily and monthly choices carry no weekday, even if one was stored for them at opening.
        if (frequency == ScanFrequency::weekly || frequency == ScanFrequency::biweekly) {
            choice.weekday = weekday(frequency);
        }
        choices.append(choice);
    }
    return choices;
}

ScheduleScanForm::ScheduleScanForm(QObject* parent)
    : QObject(parent)
    , m_state(ScheduleScanFormState::open({})) {}

void ScheduleScanForm::setCurrentSchedules(const QVariantList& schedules) {
    m_current = schedules;
    m_state = ScheduleScanFormState::open(scheduleChoicesFromVariant(schedules));
    emit changed();
}

QStringList ScheduleScanForm::frequencies() const {
    QStringList names;
    for (const ScanFrequency frequency : kScanFrequencies) {
        names.append(toWireString(frequency));
    }
    return names;
}

QStringList ScheduleScanForm::ticked() const {
    QStringList names;
    for (const ScanFrequency frequency : kScanFrequencies) {
        if (m_state.isTicked(frequency)) {
            names.append(toWireString(frequency));
        }
    }
    return names;
}

QVariantList ScheduleScanForm::hours() const {
    QVariantList values;
    for (int hour = 0; hour <= 23; ++hour) {
        values.append(hour);
    }
    return values;
}

QVariantList ScheduleScanForm::minutes() const {
    QVariantList values;
    for (int minute = 0; minute <= 59; ++minute) {
        values.append(minute);
    }
    return values;
}

QVariantList ScheduleScanForm::weekdays() const {
    QVariantList values;
    for (int day = 1; day <= 7; ++day) {
        values.append(day);
    }
    return values;
}

void ScheduleScanForm::toggle(const QString& frequency) {
    // An unknown name changes nothing and emits nothing.
    if (const auto known = frequencyNamed(frequency)) {
        m_state.toggle(*known);
        emit changed();
    }
}

void ScheduleScanForm::setDailyHour(int hour) {
    m_state.setDailyHour(hour);
    // Emitted even when the state refused the value, so a control bound to dailyHour reads the
    // kept hour again.
    emit changed();
}

void ScheduleScanForm::setDailyMinute(int minute) {
    m_state.setDailyMinute(minute);
    emit changed();
}

void ScheduleScanForm::setWeekday(const QString& frequency, int weekday) {
    const auto known = frequencyNamed(frequency);
    // An unknown name gives an empty optional, which equals neither value, so known is
    // dereferenced only when set. Daily and monthly are ignored, as they have no weekday to
    // choose.
    if (known == ScanFrequency::weekly || known == ScanFrequency::biweekly) {
        m_state.setWeekday(*known, weekday);
        emit changed();
    }
}

QVariantList ScheduleScanForm::selections() const {
    return scheduleChoicesToVariant(m_state.selections());
}

QString ScheduleScanForm::frequencyLabel(const QString& frequency) const {
    const auto known = frequencyNamed(frequency);
    return known ? scanFrequencyLabel(*known) : QString();
}

QString ScheduleScanForm::twoDigits(int value) const {
    // Pads to width 2 in base 10: 7 becomes "07", while 12 stays "12".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Reverses toWireString by comparing with each known frequency, so names coming from QML must
// match the wire spelling exactly, including case.
std::optional<ScanFrequency> ScheduleScanForm::frequencyNamed(const QString& name) {
    for (const ScanFrequency frequency : kScanFrequencies) {
        if (toWireString(frequency) == name) {
            return frequency;
        }
    }
    return std::nullopt;
}

} // namespace ostrel
