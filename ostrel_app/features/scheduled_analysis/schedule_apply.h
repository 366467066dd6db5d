#pragma once

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_models.h"
#include "ostrel_app/services/background_scheduling.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

namespace ostrel {

class LinuxScheduledTask;
class ScheduledAnalysisApi;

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

// Where applying reaches the rest of the app; applySchedules(container, ...) wires these to the
// providers, tests to fakes and a stand-in.
struct ScheduleApplyDeps {
    // The agent's hostname; none: nothing is applied.
    std::optional<QString> deviceId;
    // This device's schedules now (deviceSchedulesProvider); a failure counts as none.
    std::function<QCoro::Task<QList<ScheduledAnalysisItem>>()> currentSchedules;
    std::shared_ptr<ScheduledAnalysisApi> api;
    std::shared_ptr<LinuxScheduledTask> tasks;
    std::function<void()> invalidateSchedules;
    // The checker's syncClosedAppRuns().
    std::function<QCoro::Task<ClosedAppRuns>()> syncClosedAppRuns;
    std::function<void()> openApprovalSettings; // default: BackgroundScheduling
    std::function<QDateTime()> now;             // default: the current time
};

// Applies the schedule dialog's choice for this device: cancels the frequencies no longer
// chosen (on the service, then their system task), creates every chosen one, installs the
// system timer of each new schedule, removes tasks of this app that no schedule of the device
// owns any more (left behind by an earlier apply that failed half-way), and prepares
// closed-app runs. Nothing is rolled back; applying the same choice again converges.
// Never throws: every failure becomes an error feedback. Empty feedback message: nothing was
// done (no device known yet).
QCoro::Task<ScheduleApplyFeedback> applySchedules(ScheduleApplyDeps deps,
                                                  QList<ScheduleChoice> choices);
QCoro::Task<ScheduleApplyFeedback> applySchedules(ProviderContainer& container,
                                                  QList<ScheduleChoice> choices);

} // namespace ostrel
