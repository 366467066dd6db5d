/*
 * Converts schedules between the service's JSON and the app's value types, and picks from lists of
 * them. Reading is tolerant: a missing or mistyped frequency, status or active flag falls back to
 * a fixed value instead of rejecting the item. The list helpers work on items already read and
 * return copies.
 */
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_models.h"

#include "ostrel_core/agent/json_readers.h"
#include "ostrel_core/survey/lenient_json.h"

#include <nlohmann/json.hpp>

#include <QStringList>

#include <limits>

namespace ostrel {

QString toWireString(ScanFrequency frequency) {
    switch (frequency) {
    case ScanFrequency::weekly:
        return QStringLiteral("weekly");
    case ScanFrequency::biweekly:
        return QStringLiteral("biweekly");
    case ScanFrequency::monthly:
        return QStringLiteral("monthly");
    case ScanFrequency::daily:
        break;
    }
    return QStringLiteral("daily");
}

// The comparison is case-sensitive, so "Weekly" reads as daily. The four names written by
// toWireString read back unchanged.
ScanFrequency scanFrequencyFromString(const QString& text) {
    if (text == QLatin1String("weekly")) {
        return ScanFrequency::weekly;
    }
    if (text == QLatin1String("biweekly")) {
        return ScanFrequency::biweekly;
    }
    if (text == QLatin1String("monthly")) {
        return ScanFrequency::monthly;
    }
    return ScanFrequency::daily;
}

ScheduledAnalysisItem ScheduledAnalysisItem::fromJson(const nlohmann::ordered_json& map) {
    using lenient::field;
    using lenient::textOrEmpty;
    ScheduledAnalysisItem item;
    item.id = textOrEmpty(field(map, "id"));
    item.deviceId = textOrEmpty(field(map, "deviceId"));
    const auto* frequency = field(map, "frequency");
    item.frequency = frequency && frequency->is_string()
                         ? scanFrequencyFromString(textOrEmpty(frequency))
                         : ScanFrequency::daily;
    item.timeOfDay = textOrEmpty(field(map, "timeOfDay"));
    // Only a JSON integer counts; 3.5 or "3" leaves the weekday unset.
    if (const auto* weekday = field(map, "weekday"); weekday && weekday->is_number_integer()) {
        const auto value = lenient::asInt(weekday);
        // Checked before narrowing: 4294967297 would typically become 1 as a 32-bit int and pass
        // for Monday.
        if (value && *value >= std::numeric_limits<int>::min() &&
            *value <= std::numeric_limits<int>::max()) {
            item.weekday = int(*value);
        }
    }
    const auto* active = field(map, "isActive");
    // The type is tested first because get<bool>() throws on another type. A schedule without a
    // proper flag is inactive, so activeSchedulesOf leaves it out.
    item.isActive = active && active->is_boolean() && active->get<bool>();
    const auto* status = field(map, "status");
    item.status = status && status->is_string() && textOrEmpty(status) == QLatin1String("ready")
                      ? ScheduledAnalysisStatus::ready
                      : ScheduledAnalysisStatus::scheduled;
    if (const auto* next = field(map, "nextRunAt"); next && next->is_string()) {
        item.nextRunAt = json::asDateTime(*next);
    }
    return item;
}

QTime ScheduledAnalysisItem::timeAsTimeOfDay() const {
    const QStringList parts = timeOfDay.split(QLatin1Char(':'));
    // "8:30" gives 08:30. "08:30:00" has three parts and "24:00" is out of range, so both give
    // 09:00. The stored text is not changed.
    if (parts.size() == 2) {
        bool hourOk = false;
        bool minuteOk = false;
        const int hour = parts[0].toInt(&hourOk);
        const int minute = parts[1].toInt(&minuteOk);
        if (hourOk && minuteOk && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59) {
            return QTime(hour, minute);
        }
    }
    return QTime(9, 0);
}

QList<ScheduledAnalysisItem> activeSchedulesOf(const QList<ScheduledAnalysisItem>& items,
                                               const QString& deviceId) {
    QList<ScheduledAnalysisItem> out;
    for (const auto& item : items) {
        if (item.deviceId == deviceId && item.isActive) {
            out.append(item);
        }
    }
    return out;
}

std::optional<ScheduledAnalysisItem> nextSchedule(const QList<ScheduledAnalysisItem>& items) {
    if (items.isEmpty()) {
        return std::nullopt;
    }
    // Points into the caller's list and is copied only on return.
    const ScheduledAnalysisItem* chosen = nullptr;
    for (const auto& item : items) {
        // Only an item with a nextRunAt is ever chosen, so the dereference of the chosen one is
        // valid. For the times none, 10:00, 08:00, 08:00 on one day, the third item wins, because
        // an equal time does not replace it.
        if (item.nextRunAt && (!chosen || *item.nextRunAt < *chosen->nextRunAt)) {
            chosen = &item;
        }
    }
    return chosen ? *chosen : items.first();
}

} // namespace ostrel
