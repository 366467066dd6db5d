#pragma once

// The schedule dialog's state: which frequencies are ticked, the daily time and the weekdays of
// the weekly and fortnightly schedules, and what "Schedule" would return.

#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_models.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantList>

#include <array>
#include <optional>

namespace ostrel {

// The four frequencies in the dialog's order.
inline constexpr std::array<ScanFrequency, 4> kScanFrequencies = {
    ScanFrequency::daily, ScanFrequency::weekly, ScanFrequency::biweekly, ScanFrequency::monthly};

// "Daily", "Weekly", "Biweekly", "Monthly" in the active language.
QString scanFrequencyLabel(ScanFrequency frequency);

struct ScheduleScanFormState {
    std::array<bool, 4> ticked{};
    // Stored per frequency (index = ScanFrequency); kept while unticked.
    std::array<std::optional<QTime>, 4> times{};
    std::array<std::optional<int>, 4> weekdays{};
    // The selections when the dialog opened.
    QList<ScheduleChoice> initial;

    // Ticks the frequency of every current schedule and stores its time and weekday.
    static ScheduleScanFormState open(const QList<ScheduleChoice>& current);

    bool isTicked(ScanFrequency frequency) const { return ticked[index(frequency)]; }
    void toggle(ScanFrequency frequency);
    // The daily time the dialog shows: the stored one, else 00:00.
    QTime dailyTime() const;
    void setDailyHour(int hour);
    void setDailyMinute(int minute);
    // The weekday shown for weekly and biweekly: the stored one, else 1 (Monday).
    int weekday(ScanFrequency frequency) const;
    void setWeekday(ScanFrequency frequency, int weekday);

    // One choice per ticked frequency in the dialog's order: daily at its time (00:00 when
    // none), every other one at 09:00; weekly and biweekly on their weekday (1 when none).
    QList<ScheduleChoice> selections() const;
    // "Schedule" is offered only when the selections differ from those at opening.
    bool canConfirm() const { return selections() != initial; }

    static int index(ScanFrequency frequency) { return static_cast<int>(frequency); }
};

// The dialog's state for QML (registered in qml_types.h). Frequencies travel as their wire
// names ("daily", ...).
class ScheduleScanForm : public QObject {
    Q_OBJECT
    // The device's schedules as the dialog receives them ({frequency, hour, minute, weekday}).
    // Setting it opens the form anew.
    Q_PROPERTY(QVariantList currentSchedules READ currentSchedules WRITE setCurrentSchedules NOTIFY
                   changed)
    Q_PROPERTY(QStringList frequencies READ frequencies CONSTANT)
    Q_PROPERTY(QStringList ticked READ ticked NOTIFY changed)
    Q_PROPERTY(int dailyHour READ dailyHour NOTIFY changed)
    Q_PROPERTY(int dailyMinute READ dailyMinute NOTIFY changed)
    Q_PROPERTY(int weeklyWeekday READ weeklyWeekday NOTIFY changed)
    Q_PROPERTY(int biweeklyWeekday READ biweeklyWeekday NOTIFY changed)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)
    // The drop-downs' values.
    Q_PROPERTY(QVariantList hours READ hours CONSTANT)
    Q_PROPERTY(QVariantList minutes READ minutes CONSTANT)
    Q_PROPERTY(QVariantList weekdays READ weekdays CONSTANT)

public:
    explicit ScheduleScanForm(QObject* parent = nullptr);

    QVariantList currentSchedules() const { return m_current; }
    void setCurrentSchedules(const QVariantList& schedules);
    QStringList frequencies() const;
    QStringList ticked() const;
    int dailyHour() const { return m_state.dailyTime().hour(); }
    int dailyMinute() const { return m_state.dailyTime().minute(); }
    int weeklyWeekday() const { return m_state.weekday(ScanFrequency::weekly); }
    int biweeklyWeekday() const { return m_state.weekday(ScanFrequency::biweekly); }
    bool canConfirm() const { return m_state.canConfirm(); }
    QVariantList hours() const;
    QVariantList minutes() const;
    QVariantList weekdays() const;

    const ScheduleScanFormState& state() const { return m_state; }

    Q_INVOKABLE void toggle(const QString& frequency);
    Q_INVOKABLE void setDailyHour(int hour);
    Q_INVOKABLE void setDailyMinute(int minute);
    Q_INVOKABLE void setWeekday(const QString& frequency, int weekday);
    // What "Schedule" returns, in the shape of currentSchedules.
    Q_INVOKABLE QVariantList selections() const;
    Q_INVOKABLE QString frequencyLabel(const QString& frequency) const;
    // "07": the drop-downs show two digits.
    Q_INVOKABLE QString twoDigits(int value) const;

signals:
    void changed();

private:
    static std::optional<ScanFrequency> frequencyNamed(const QString& name);

    QVariantList m_current;
    ScheduleScanFormState m_state;
};

} // namespace ostrel
