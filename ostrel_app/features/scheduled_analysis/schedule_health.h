#pragma once

// The schedule's health: whether the system task that runs a schedule while the app is closed
// is in place, when it runs next, and how its last run went. The decisions are pure functions over
// what systemctl, loginctl, the unit files and the headless run's log said;
// ScheduleHealthReader gathers those through LinuxScheduledTask.

#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_models.h"
#include "ostrel_app/services/linux_scheduled_task.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

// "Key=Value" lines of `systemctl show` / `loginctl show-user`.
QMap<QString, QString> parseShowProperties(const QString& out);
// "@1767772800", "Tue 2026-03-03 09:00:00 CET" (read as local time), "... UTC"; none for "",
// "n/a", "0" and anything else.
std::optional<QDateTime> parseSystemdTimestamp(const QString& value);

// systemd's view of one timer.
struct TimerState {
    QString loadState;   // "loaded", "not-found", ...
    QString activeState; // "active", "inactive", ...
    std::optional<QDateTime> nextElapse;
    std::optional<QDateTime> lastTrigger;

    static TimerState fromShow(const QString& out);
};

// "Linger=yes" / "Linger=no"; none when the answer says neither.
std::optional<bool> lingerFromShow(const QString& out);

// How one headless run (from its "started" line to the next) ended.
enum class RunOutcome { completed, failed, notDue, unfinished };
enum class RunFailure { none, authorization, service, busy, notFound, analysis };

struct LoggedRun {
    QDateTime startedAt;
    QDateTime lastLineAt;
    RunOutcome outcome = RunOutcome::unfinished;
    RunFailure failure = RunFailure::none;

    bool operator==(const LoggedRun&) const = default;
};

// Every run in a run log, oldest first ("<local ISO-8601 date-time> <message>" lines). Lines
// before the first "started" and lines that do not parse are skipped.
QList<LoggedRun> runsFromLog(const QString& text);
// The latest run that did more than find the schedule not due, or none.
std::optional<LoggedRun> lastAnalysisRun(const QList<LoggedRun>& runs);

// What stands between a schedule and its runs while the app is closed, least severe first.
enum class TaskProblem { none, unreadable, timerInactive, stalePath, unitMissing };

// What was read for one schedule.
struct ScheduleTaskReading {
    ScheduledAnalysisItem schedule;
    std::optional<QString> serviceUnit; // the file's text, none when missing
    bool timerUnitPresent = false;
    ProgramAnswer show; // systemctl --user show <timer>
    QString runLog;     // the tail of scheduled-<id>.log ("" when none)
};

struct ScheduleTaskHealth {
    QString scheduleId;
    TaskProblem problem = TaskProblem::none;
    QString detail; // systemctl's message when unreadable
    std::optional<QDateTime> nextRun;
    std::optional<LoggedRun> lastRun;

    bool needsRepair() const {
        return problem == TaskProblem::timerInactive || problem == TaskProblem::stalePath ||
               problem == TaskProblem::unitMissing;
    }
};

// A schedule with a nextRunAt must have both units starting `executable`, known to systemd and
// started; one without gets no task (applying installs none) and is judged by its log only.
// The next run is the later of systemd's next elapse and the service's nextRunAt: the timer
// fires daily, and a wake-up before nextRunAt finds the schedule not due.
ScheduleTaskHealth assessScheduleTask(const ScheduleTaskReading& reading,
                                      const QString& executable);

struct ScheduleHealth {
    bool hasSchedules = false;
    std::optional<QDateTime> nextRun;
    std::optional<LoggedRun> lastRun;
    std::optional<bool> lingering;
    TaskProblem problem = TaskProblem::none; // the most severe one
    QString detail;
    QStringList repairIds; // schedules whose task Repair reinstalls

    bool operator==(const ScheduleHealth&) const = default;
};

ScheduleHealth combineScheduleHealth(const QList<ScheduleTaskHealth>& tasks,
                                     std::optional<bool> lingering);

// The line's texts in the active language; empty texts are not shown.
struct ScheduleHealthTexts {
    QString nextRun;
    QString lastRun;
    QString lingering;
    QString warning;
    bool canRepair = false;
};

// `locale` formats the dates ("Tue 3 Mar, 09:00").
ScheduleHealthTexts scheduleHealthTexts(const ScheduleHealth& health, const QLocale& locale);
QString scheduleRepairFailedText(const QString& message);

// runAt while it is still ahead of now; otherwise the first time after now at runAt's local
// time of day (the daily timer only takes the time of day from it).
QDateTime upcomingRunAt(const QDateTime& runAt, const QDateTime& now);

// Gathers the readings through the task's programs and unit directory and the run logs in
// `logDirectory`, and reinstalls tasks.
class ScheduleHealthReader {
public:
    ScheduleHealthReader(std::shared_ptr<LinuxScheduledTask> tasks, QString logDirectory,
                         std::function<QDateTime()> now = {});

    // Never throws: what cannot be read becomes a problem of the schedule.
    QCoro::Task<ScheduleHealth> read(QList<ScheduledAnalysisItem> schedules);
    // Reinstalls the tasks of `ids` among `schedules` (the timer at the time of day of their
    // nextRunAt). Throws what LinuxScheduledTask::schedule throws.
    QCoro::Task<> repair(QList<ScheduledAnalysisItem> schedules, QStringList ids);

private:
    std::shared_ptr<LinuxScheduledTask> m_tasks;
    QString m_logDirectory;
    std::function<QDateTime()> m_now;
};

} // namespace ostrel
