#pragma once

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_models.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>

#include <QCoro/QCoroTask>

namespace ostrel {

// The banner that reports how applying the schedule dialog's choice went.
struct ScheduleApplyFeedback {
    QString message;
    bool error = false;
    std::chrono::milliseconds duration{4000};
    // An optional action on the banner ("Open settings").
    QString actionLabel;
    std::function<void()> action;
};

// The dialog's choices as QML passes them: a list of {frequency: "daily"|"weekly"|"biweekly"|
// "monthly", hour, minute, weekday (1 = Monday; 0 = none)}; entries with an unknown frequency
// are dropped.
QList<ScheduleChoice> scheduleChoicesFromVariant(const QVariantList& list);
QVariantList scheduleChoicesToVariant(const QList<ScheduleChoice>& choices);

// Applies the schedule dialog's choice for this device: cancels the frequencies no longer
// chosen, creates every chosen one, installs their system timers and prepares closed-app runs.
// Never throws: every failure becomes an error feedback. Empty feedback message: nothing was
// done (no device known yet).
QCoro::Task<ScheduleApplyFeedback> applySchedules(ProviderContainer& container,
                                                  QList<ScheduleChoice> choices);

} // namespace ostrel
