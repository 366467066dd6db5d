/*
 * Makes the service's schedules and this computer's timers match the frequencies picked in the
 * dialog, then words the result as a banner. The container overload of applySchedules collects
 * what it needs from the providers and awaits the deps overload, which works in a fixed order:
 * read the present schedules, drop the unchosen ones, create the chosen ones with their timers,
 * sweep ownerless tasks, refresh the list, sync closed-app runs. An exception in the steps that
 * change things ends the sequence and failureFeedback words it; otherwise outcomeFeedback picks
 * the text from the counts and the ClosedAppRuns result.
 */
#include "ostrel_app/features/scheduled_analysis/schedule_apply.h"

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/features/scheduled_analysis/schedule_health.h"
#include "ostrel_app/features/scheduled_analysis/schedule_providers.h"
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_api.h"
#include "ostrel_app/services/linux_scheduled_task.h"
#include "ostrel_core/utils/plural_messages.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcScheduleApply, "ostrel.schedules.apply")

namespace ostrel {

namespace {

constexpr std::chrono::milliseconds kMessageDuration{4000};
constexpr std::chrono::milliseconds kApprovalDuration{10000};
constexpr std::chrono::milliseconds kSystemTaskErrorDuration{8000};

ScheduleApplyFeedback success(QString message,
                              std::chrono::milliseconds duration = kMessageDuration) {
    ScheduleApplyFeedback feedback;
    feedback.message = std::move(message);
    feedback.duration = duration;
    return feedback;
}

ScheduleApplyFeedback failure(QString message, std::chrono::milliseconds duration) {
    ScheduleApplyFeedback feedback;
    feedback.message = std::move(message);
    feedback.error = true;
    feedback.duration = duration;
    return feedback;
}

// The banner after everything was applied.
ScheduleApplyFeedback outcomeFeedback(int scheduled, int cancelled, ClosedAppRuns runs,
                                      const std::function<void()>& openApprovalSettings) {
    const QString message = ui::scheduleFeedback(scheduled, cancelled);
    // With nothing scheduled the closed-app state doesn't matter: 0 scheduled and 2 cancelled
    // gives the plain count text even when runs is needsApproval.
    if (scheduled == 0 || runs == ClosedAppRuns::ready) {
        return success(message);
    }
    // From here at least one schedule was created, so these texts replace the count message and
    // leave error false: the schedules exist, only runs with the app closed are limited.
    switch (runs) {
    case ClosedAppRuns::retrying:
        return success(QCoreApplication::translate(
            "ScheduleApply", "Scheduled, but for now it will only run while the app is open. It "
                             "will retry automatically."));
    case ClosedAppRuns::needsApproval: {
        ScheduleApplyFeedback feedback = success(
            QCoreApplication::translate(
                "ScheduleApply",
                "Scheduled. To run it while the app is closed, allow Solvane in System Settings › "
                "General › Login Items."),
            kApprovalDuration);
        feedback.actionLabel = QCoreApplication::translate("ScheduleApply", "Open settings");
        feedback.action = openApprovalSettings;
        return feedback;
    }
    case ClosedAppRuns::unavailable:
        return success(QCoreApplication::translate(
            "ScheduleApply", "Scheduled. On this device it will only run while the app is open."));
    case ClosedAppRuns::ready:
        break;
    }
    return success(message);
}

// Rethrows the stored exception so that the handlers can sort it by type. They are tried from top
// to bottom, so std::exception stays below the specific types. The pointer must not be null; the
// callers test it first.
QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const NetworkException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// What the system-task steps failed with, or none for any other failure.
std::optional<QString> systemTaskMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ScheduledTaskProcessError& e) {
        return e.message();
    } catch (const ScheduledTaskStateError& e) {
        return e.message();
    } catch (...) {
        return std::nullopt;
    }
}

ScheduleApplyFeedback failureFeedback(const std::exception_ptr& error) {
    // Tested first because errorText would catch these errors too, and the banner would lose the
    // hint that the system task is what failed.
    if (const auto message = systemTaskMessage(error)) {
        qCWarning(lcScheduleApply) << "[ScheduleApply] system task failed:" << *message;
        return failure(QCoreApplication::translate(
                           "ScheduleApply", "Couldn't register the system scheduled task: %1")
                           .arg(*message),
                       kSystemTaskErrorDuration);
    }
    const QString text = errorText(error);
    qCWarning(lcScheduleApply) << "[ScheduleApply] failed:" << text;
    return failure(
        QCoreApplication::translate("ScheduleApply", "Couldn't schedule the recurring analysis: %1")
            .arg(text),
        kMessageDuration);
}

// An empty list can mean two things, so known tells them apart: true for a device that really has
// no schedules, false when reading them failed. It is set only after the await has delivered.
QCoro::Task<QList<ScheduledAnalysisItem>> currentOrNone(ScheduleApplyDeps& deps, bool* known) {
    *known = false;
    try {
        QList<ScheduledAnalysisItem> current = co_await deps.currentSchedules();
        *known = true;
        co_return current;
    } catch (const std::exception& error) {
        qCWarning(lcScheduleApply) << "[ScheduleApply] schedules unknown:" << error.what();
    }
    // With no list nothing is counted as removed, so the chosen schedules are still created but no
    // old one is cancelled.
    const QList<ScheduledAnalysisItem> none;
    co_return none;
}

// A separate coroutine rather than a coroutine lambda: the pointer becomes a parameter stored in
// the coroutine frame, whereas a lambda's captures live in the closure and could be gone after a
// suspension.
QCoro::Task<QList<ScheduledAnalysisItem>> deviceSchedulesOf(ProviderContainer* container) {
    QList<ScheduledAnalysisItem> items = co_await container->future(deviceSchedulesProvider);
    co_return items;
}

// Both pointers are taken by value, so the frame keeps the checker and its keep-alive link until
// the sync has finished.
QCoro::Task<ClosedAppRuns> syncWith(std::shared_ptr<ScheduledAnalysisChecker> checker,
                                    std::shared_ptr<KeepAliveLink> link) {
    const ClosedAppRuns runs = co_await checker->syncClosedAppRuns();
    link.reset();
    co_return runs;
}

} // namespace

QList<ScheduleChoice> scheduleChoicesFromVariant(const QVariantList& list) {
    QList<ScheduleChoice> choices;
    for (const QVariant& entry : list) {
        const QVariantMap map = entry.toMap();
        const QString name = map.value(QStringLiteral("frequency")).toString();
        // Checked before converting, so scanFrequencyFromString gets only one of these four names
        // here.
        if (name != QLatin1String("daily") && name != QLatin1String("weekly") &&
            name != QLatin1String("biweekly") && name != QLatin1String("monthly")) {
            continue;
        }
        ScheduleChoice choice;
        choice.frequency = scanFrequencyFromString(name);
        // A missing hour or minute reads as 0, so an entry with only hour 9 means 09:00.
        choice.time = QTime(map.value(QStringLiteral("hour")).toInt(),
                            map.value(QStringLiteral("minute")).toInt());
        const int weekday = map.value(QStringLiteral("weekday")).toInt();
        // 0, a missing value or anything outside 1 to 7 leaves the weekday unset.
        if (weekday >= 1 && weekday <= 7) {
            choice.weekday = weekday;
        }
        choices.append(choice);
    }
    return choices;
}

// The reverse of scheduleChoicesFromVariant. An unset weekday is written as 0 and comes back
// unset, but an unset time is written as 00:00 and comes back as midnight.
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

QCoro::Task<ScheduleApplyFeedback> applySchedules(ScheduleApplyDeps deps,
                                                  QList<ScheduleChoice> choices) {
    if (!deps.deviceId) {
        const ScheduleApplyFeedback nothing;
        co_return nothing;
    }
    const QString deviceId = *deps.deviceId;
    bool currentKnown = false;
    // Read before anything changes, because both the removals and the sweep further down are
    // worked out from this snapshot.
    const QList<ScheduledAnalysisItem> current = co_await currentOrNone(deps, &currentKnown);

    QSet<ScanFrequency> chosen;
    for (const ScheduleChoice& choice : choices) {
        chosen.insert(choice.frequency);
    }
    QList<ScheduledAnalysisItem> removed;
    QSet<QString> owned; // safe ids of the schedules that keep their task
    // Only the frequency is compared. With weekly and monthly present and weekly chosen at a new
    // time, weekly keeps its task and monthly goes to removed; the new time reaches the service
    // through create below.
    for (const ScheduledAnalysisItem& item : current) {
        if (chosen.contains(item.frequency)) {
            owned.insert(LinuxScheduledTask::safeTaskId(item.id));
        } else {
            removed.append(item);
        }
    }

    std::exception_ptr error;
    ClosedAppRuns runs = ClosedAppRuns::ready;
    try {
        // The service goes first: if its call fails, the task hasn't been touched yet. If the task
        // step fails instead, the leftover task has no schedule and the sweep of a later apply can
        // remove it.
        for (const ScheduledAnalysisItem& item : removed) {
            co_await deps.api->remove(item.id);
            co_await deps.tasks->remove(item.id);
        }
        const QDateTime now = deps.now ? deps.now() : QDateTime::currentDateTimeUtc();
        for (const ScheduleChoice& choice : choices) {
            const ScheduledAnalysisItem item = co_await deps.api->create(deviceId, choice);
            // Must come before the sweep, which would otherwise remove the timer installed just
            // below whenever the service gave the schedule a new id.
            owned.insert(LinuxScheduledTask::safeTaskId(item.id));
            if (item.nextRunAt) {
                // A nextRunAt a moment behind our clock still gives the timer its time of day.
                const QDateTime runAt = upcomingRunAt(*item.nextRunAt, now);
                co_await deps.tasks->schedule(toWireString(choice.frequency), runAt, item.id);
            }
        }
        // Tasks whose schedule is gone from the service (a removal whose systemctl step failed
        // last time); only when the device's schedules were known, or live tasks would go too.
        if (currentKnown) {
            const QStringList installed = deps.tasks->installedTaskIds();
            for (const QString& id : installed) {
                if (!owned.contains(id)) {
                    qCInfo(lcScheduleApply)
                        << "[ScheduleApply] removing a task without schedule" << id;
                    co_await deps.tasks->remove(id);
                }
            }
        }
        deps.invalidateSchedules();
        runs = co_await deps.syncClosedAppRuns();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // What was done stays done; the list shows it.
        deps.invalidateSchedules();
        const ScheduleApplyFeedback feedback = failureFeedback(error);
        co_return feedback;
    }
    std::function<void()> openSettings = deps.openApprovalSettings;
    if (!openSettings) {
        openSettings = [] { BackgroundScheduling::openApprovalSettings(); };
    }
    // Three choices and one dropped frequency count as 3 scheduled and 1 cancelled. When the
    // present schedules couldn't be read, the cancelled count is 0.
    const ScheduleApplyFeedback feedback = outcomeFeedback(
        static_cast<int>(choices.size()), static_cast<int>(removed.size()), runs, openSettings);
    co_return feedback;
}

QCoro::Task<ScheduleApplyFeedback> applySchedules(ProviderContainer& container,
                                                  QList<ScheduleChoice> choices) {
    ScheduleApplyDeps deps;
    std::exception_ptr error;
    try {
        // The closures below keep this raw pointer, so the container must outlive the returned
        // task.
        ProviderContainer* c = &container;
        deps.deviceId = container.read(scheduleDeviceIdProvider);
        deps.currentSchedules = [c] { return deviceSchedulesOf(c); };
        deps.api = container.read(scheduledAnalysisApiProvider);
        deps.tasks = container.read(linuxScheduledTaskProvider);
        deps.invalidateSchedules = [c] { c->invalidate(deviceSchedulesProvider); };
        // The signed-in shell keeps the checker; held here too in case it is the only user.
        auto link =
            std::make_shared<KeepAliveLink>(container.keepAlive(scheduledAnalysisCheckerProvider));
        const std::shared_ptr<ScheduledAnalysisChecker> checker =
            container.read(scheduledAnalysisCheckerProvider);
        deps.syncClosedAppRuns = [checker, link] { return syncWith(checker, link); };
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        const ScheduleApplyFeedback feedback = failureFeedback(error);
        co_return feedback;
    }
    // now and openApprovalSettings are left empty, so the overload above uses its defaults for
    // them.
    ScheduleApplyFeedback feedback = co_await applySchedules(std::move(deps), std::move(choices));
    co_return feedback;
}

} // namespace ostrel
