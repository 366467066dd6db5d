#pragma once

// Recurring analyses of one device as the service keeps them.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace ostrel {

enum class ScanFrequency { daily, weekly, biweekly, monthly };

// The wire name ("daily", "weekly", ...).
QString toWireString(ScanFrequency frequency);
// "weekly", "biweekly" and "monthly" exactly; anything else is daily.
ScanFrequency scanFrequencyFromString(const QString& text);

// `ready`: the service says the schedule is due now.
enum class ScheduledAnalysisStatus { ready, scheduled };

struct ScheduledAnalysisItem {
    QString id;
    QString deviceId;
    ScanFrequency frequency = ScanFrequency::daily;
    QString timeOfDay;
    std::optional<int> weekday; // 1 = Monday ... 7 = Sunday
    bool isActive = false;
    ScheduledAnalysisStatus status = ScheduledAnalysisStatus::scheduled;
    std::optional<QDateTime> nextRunAt;

    static ScheduledAnalysisItem fromJson(const nlohmann::ordered_json& map);
    // timeOfDay as a time; 09:00 when it is not "H:M" with an hour 0-23 and a minute 0-59.
    QTime timeAsTimeOfDay() const;

    bool operator==(const ScheduledAnalysisItem&) const = default;
};

// One frequency picked in the schedule dialog.
struct ScheduleChoice {
    ScanFrequency frequency = ScanFrequency::daily;
    std::optional<QTime> time;
    std::optional<int> weekday;

    bool operator==(const ScheduleChoice&) const = default;
};

// The active schedules of one device, in the service's order.
QList<ScheduledAnalysisItem> activeSchedulesOf(const QList<ScheduledAnalysisItem>& items,
                                               const QString& deviceId);
// The schedule that runs next: the earliest nextRunAt (the earlier item on a tie); an item
// without one is chosen only when no item has one (then the first). None for an empty list.
std::optional<ScheduledAnalysisItem> nextSchedule(const QList<ScheduledAnalysisItem>& items);

} // namespace ostrel
