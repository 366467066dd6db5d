/*
 * Finds out whether each schedule's system timer is set to fire and how its latest run went, and
 * words that for the user. ScheduleHealthReader::read does the I/O: for each schedule it gathers
 * the log tail, the unit files and the timer query, and assessScheduleTask turns them into one
 * verdict. combineScheduleHealth then folds the verdicts and the linger answer into a single
 * ScheduleHealth, from which scheduleHealthTexts makes the display lines.
 * ScheduleHealthReader::repair takes ids, such as the collected repairIds, and schedules those
 * timers again at the time upcomingRunAt gives, a helper that applying a choice uses too.
 */
#include "ostrel_app/features/scheduled_analysis/schedule_health.h"

#include "ostrel_app/services/scheduled_analysis_runner.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace ostrel {

namespace {

// The run log is never truncated; its end is all the line needs.
constexpr qint64 kLogTail = 64 * 1024;

// Error output comes before normal output and empty parts are dropped, so no lone separator shows.
// A program that ran silently and ended with 4 gives "exit code 4".
QString answerMessage(const ProgramAnswer& answer) {
    if (!answer.ran) {
        return answer.failure;
    }
    QStringList parts = {answer.err.trimmed(), answer.out.trimmed()};
    parts.removeAll(QString());
    return parts.isEmpty() ? QStringLiteral("exit code %1").arg(answer.exitCode)
                           : parts.join(QStringLiteral(" | "));
}

// An event outside the table doesn't end a run: the result is empty and failure keeps its old
// value. Only analysis_completed counts as success; analysis_finished is a failure here.
std::optional<RunOutcome> outcomeOf(const QString& event, RunFailure* failure) {
    struct Rule {
        const char* event;
        RunOutcome outcome;
        RunFailure failure;
    };
    static const Rule rules[] = {
        {"analysis_completed", RunOutcome::completed, RunFailure::none},
        {"schedule_not_due", RunOutcome::notDue, RunFailure::none},
        {"analysis_finished", RunOutcome::failed, RunFailure::analysis},
        {"analysis_failed", RunOutcome::failed, RunFailure::analysis},
        {"run_failed", RunOutcome::failed, RunFailure::analysis},
        {"device_info_missing", RunOutcome::failed, RunFailure::analysis},
        {"device_token_missing", RunOutcome::failed, RunFailure::authorization},
        {"device_token_expired", RunOutcome::failed, RunFailure::authorization},
        {"device_token_rejected", RunOutcome::failed, RunFailure::authorization},
        {"device_token_refresh_failed", RunOutcome::failed, RunFailure::service},
        {"lock_wait_timeout", RunOutcome::failed, RunFailure::busy},
        {"schedule_not_found", RunOutcome::failed, RunFailure::notFound},
    };
    for (const Rule& rule : rules) {
        if (event == QLatin1String(rule.event)) {
            *failure = rule.failure;
            return rule.outcome;
        }
    }
    return std::nullopt;
}

QString readLogTail(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const bool cut = file.size() > kLogTail;
    if (cut) {
        file.seek(file.size() - kLogTail);
    }
    QByteArray bytes = file.readAll();
    // Dropping the first line also gets rid of a UTF-8 character split by the seek. Without any
    // newline indexOf gives -1, so mid(0) keeps everything.
    if (cut) {
        // The first line is probably cut in the middle.
        bytes = bytes.mid(bytes.indexOf('\n') + 1);
    }
    return QString::fromUtf8(bytes);
}

QString shortDateTime(const QDateTime& time, const QLocale& locale) {
    return locale.toString(time.toLocalTime(), QStringLiteral("ddd d MMM, HH:mm"));
}

QString failureReason(RunFailure failure) {
    switch (failure) {
    case RunFailure::authorization:
        return QCoreApplication::translate(
            "ScheduleHealth",
            "this computer's authorization is missing or expired; open the app while signed in");
    case RunFailure::service:
        return QCoreApplication::translate("ScheduleHealth", "the service could not be reached");
    case RunFailure::busy:
        return QCoreApplication::translate("ScheduleHealth", "another analysis was running");
    case RunFailure::notFound:
        return QCoreApplication::translate("ScheduleHealth", "the schedule no longer exists");
    case RunFailure::analysis:
    case RunFailure::none:
        break;
    }
    return QCoreApplication::translate("ScheduleHealth", "the analysis did not finish");
}

} // namespace

// Splits at the first equals sign, so "A=b=c" gives A the value "b=c". Lines without a key are
// dropped, an empty value is kept as an empty string, and a repeated key keeps its last value.
QMap<QString, QString> parseShowProperties(const QString& out) {
    QMap<QString, QString> properties;
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) {
            properties.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }
    return properties;
}

// Takes two forms, "@" with epoch seconds and systemd's printed date. "@1772524800" is 2026-03-03
// 08:00:00 UTC. Text that fits neither, such as an empty property, gives no time.
std::optional<QDateTime> parseSystemdTimestamp(const QString& value) {
    const QString text = value.trimmed();
    if (text.startsWith(QLatin1Char('@'))) {
        bool ok = false;
        const qint64 seconds = text.mid(1).toLongLong(&ok);
        if (!ok || seconds <= 0) {
            return std::nullopt;
        }
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    }
    // "pretty": "Tue 2026-03-03 09:00:00 CET"; zone abbreviations are ambiguous, so any zone
    // but UTC is read as the local time systemd printed it in.
    static const QRegularExpression pretty(
        QStringLiteral(R"(^\S+ (\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})(?:\.\d+)?(?: (\S+))?$)"));
    const auto match = pretty.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QDateTime time =
        QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid()) {
        return std::nullopt;
    }
    // setTimeSpec keeps the clock digits and changes only the zone they are read in: 09:00:00
    // becomes 09:00:00 UTC, not a converted time.
    if (match.captured(2) == QLatin1String("UTC")) {
        time.setTimeSpec(Qt::UTC);
    }
    return time;
}

TimerState TimerState::fromShow(const QString& out) {
    const QMap<QString, QString> properties = parseShowProperties(out);
    TimerState state;
    state.loadState = properties.value(QStringLiteral("LoadState"));
    state.activeState = properties.value(QStringLiteral("ActiveState"));
    state.nextElapse =
        parseSystemdTimestamp(properties.value(QStringLiteral("NextElapseUSecRealtime")));
    state.lastTrigger = parseSystemdTimestamp(properties.value(QStringLiteral("LastTriggerUSec")));
    return state;
}

std::optional<bool> lingerFromShow(const QString& out) {
    const QString value = parseShowProperties(out).value(QStringLiteral("Linger"));
    if (value == QLatin1String("yes")) {
        return true;
    }
    if (value == QLatin1String("no")) {
        return false;
    }
    return std::nullopt;
}

// Rebuilds runs from lines of the form "time event details". Each started line opens a run, and
// the lines after it belong to that run until the next started. The last run may stay unfinished,
// as it may still be going.
QList<LoggedRun> runsFromLog(const QString& text) {
    QList<LoggedRun> runs;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        if (space <= 0) {
            continue;
        }
        const QDateTime at = QDateTime::fromString(line.left(space), Qt::ISODateWithMs);
        if (!at.isValid()) {
            continue;
        }
        const QString message = line.mid(space + 1).trimmed();
        const QString event = message.section(QLatin1Char(' '), 0, 0);
        if (event == QLatin1String("started")) {
            // A run that never reported and was followed by another did not finish.
            if (!runs.isEmpty() && runs.last().outcome == RunOutcome::unfinished) {
                runs.last().outcome = RunOutcome::failed;
                runs.last().failure = RunFailure::analysis;
            }
            runs.append(LoggedRun{at, at, RunOutcome::unfinished, RunFailure::none});
            continue;
        }
        // The tail can begin in the middle of a run; without its started line these events have no
        // run to join.
        if (runs.isEmpty()) {
            continue;
        }
        LoggedRun& run = runs.last();
        run.lastLineAt = at;
        RunFailure failure = RunFailure::none;
        const auto outcome = outcomeOf(event, &failure);
        // The first outcome sticks: device_token_expired followed by run_failed stays an
        // authorization failure instead of turning into an analysis one.
        if (outcome && run.outcome == RunOutcome::unfinished) {
            run.outcome = *outcome;
            run.failure = failure;
        }
    }
    return runs;
}

// Walks back from the newest run past those that were not due: completed on Monday and not due on
// Tuesday gives Monday's run. An unfinished run is returned as well.
std::optional<LoggedRun> lastAnalysisRun(const QList<LoggedRun>& runs) {
    for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
        if (it->outcome != RunOutcome::notDue) {
            return *it;
        }
    }
    return std::nullopt;
}

// The first matching check wins: missing files, wrong program, failed query, unknown unit, stopped
// timer. Their order matters, because a missing unit has no active timer either and would
// otherwise be reported as stopped.
ScheduleTaskHealth assessScheduleTask(const ScheduleTaskReading& reading,
                                      const QString& executable) {
    ScheduleTaskHealth health;
    const ScheduledAnalysisItem& schedule = reading.schedule;
    health.scheduleId = schedule.id;
    health.lastRun = lastAnalysisRun(runsFromLog(reading.runLog));
    // The service's time stands until a healthy timer has its say at the end, so a problem still
    // leaves a next run to show.
    health.nextRun = schedule.nextRunAt;
    if (!schedule.nextRunAt) {
        return health; // no task is installed for it
    }
    const bool shown = reading.show.ran && reading.show.exitCode == 0;
    const TimerState timer = shown ? TimerState::fromShow(reading.show.out) : TimerState{};
    if (!reading.serviceUnit || !reading.timerUnitPresent) {
        health.problem = TaskProblem::unitMissing;
    } else if (LinuxScheduledTask::execStartExecutable(*reading.serviceUnit) != executable) {
        health.problem = TaskProblem::stalePath;
    } else if (!shown) {
        health.problem = TaskProblem::unreadable;
        health.detail = answerMessage(reading.show);
    } else if (timer.loadState == QLatin1String("not-found")) {
        health.problem = TaskProblem::unitMissing;
    } else if (timer.activeState != QLatin1String("active") || !timer.nextElapse) {
        health.problem = TaskProblem::timerInactive;
    } else {
        // The later of the two: a timer set for 3 March with the service due on 10 March shows 10
        // March.
        health.nextRun = std::max(*timer.nextElapse, *schedule.nextRunAt);
    }
    return health;
}

// Folds the tasks into one view: the earliest next run, the latest last run and the highest-ranked
// problem, which may come from three different schedules.
ScheduleHealth combineScheduleHealth(const QList<ScheduleTaskHealth>& tasks,
                                     std::optional<bool> lingering) {
    ScheduleHealth health;
    health.hasSchedules = !tasks.isEmpty();
    health.lingering = lingering;
    for (const ScheduleTaskHealth& task : tasks) {
        if (task.nextRun && (!health.nextRun || *task.nextRun < *health.nextRun)) {
            health.nextRun = task.nextRun;
        }
        if (task.lastRun &&
            (!health.lastRun || task.lastRun->startedAt > health.lastRun->startedAt)) {
            health.lastRun = task.lastRun;
        }
        // Compares enum values, so the order in which TaskProblem declares them is the ranking. On
        // a tie the first task stays, and detail is copied together with problem so the two match.
        if (task.problem > health.problem) {
            health.problem = task.problem;
            health.detail = task.detail;
        }
        if (task.needsRepair()) {
            health.repairIds.append(task.scheduleId);
        }
    }
    return health;
}

ScheduleHealthTexts scheduleHealthTexts(const ScheduleHealth& health, const QLocale& locale) {
    ScheduleHealthTexts texts;
    if (!health.hasSchedules) {
        return texts;
    }
    if (health.nextRun) {
        texts.nextRun = QCoreApplication::translate("ScheduleHealth", "Next run: %1")
                            .arg(shortDateTime(*health.nextRun, locale));
    }
    if (!health.lastRun) {
        texts.lastRun = QCoreApplication::translate("ScheduleHealth", "Not run yet");
    } else {
        const QString when = shortDateTime(health.lastRun->startedAt, locale);
        switch (health.lastRun->outcome) {
        case RunOutcome::completed:
            texts.lastRun =
                QCoreApplication::translate("ScheduleHealth", "Last run: %1, completed").arg(when);
            break;
        case RunOutcome::failed:
            // The two-argument arg fills both places in one pass, so a percent sign in the first
            // text isn't taken for a placeholder.
            texts.lastRun =
                QCoreApplication::translate("ScheduleHealth", "Last run: %1, failed (%2)")
                    .arg(when, failureReason(health.lastRun->failure));
            break;
        case RunOutcome::unfinished:
        case RunOutcome::notDue:
            texts.lastRun =
                QCoreApplication::translate("ScheduleHealth", "Last run: %1, no result yet")
                    .arg(when);
            break;
        }
    }
    // True only for a known no. An empty optional doesn't equal false, so an unknown state shows
    // no notice; a plain negation would test for unknown instead.
    if (health.lingering == false) {
        texts.lingering = QCoreApplication::translate(
            "ScheduleHealth", "Runs only while you are logged in to this computer");
    }
    switch (health.problem) {
    case TaskProblem::unitMissing:
        texts.warning = QCoreApplication::translate(
            "ScheduleHealth",
            "The system task of this schedule is missing, so it won't run while the app is "
            "closed.");
        break;
    case TaskProblem::stalePath:
        texts.warning = QCoreApplication::translate(
            "ScheduleHealth",
            "The system task still starts an old copy of the app, so it won't run while the app is "
            "closed.");
        break;
    case TaskProblem::timerInactive:
        texts.warning = QCoreApplication::translate(
            "ScheduleHealth",
            "The system timer of this schedule is stopped, so it won't run while the app is "
            "closed.");
        break;
    case TaskProblem::unreadable:
        texts.warning =
            QCoreApplication::translate("ScheduleHealth", "Couldn't check the system task: %1")
                .arg(health.detail);
        break;
    case TaskProblem::none:
        break;
    }
    // Depends on the ids and not on the warning shown, as the problem in the warning may belong to
    // another task.
    texts.canRepair = !health.repairIds.isEmpty();
    return texts;
}

QString scheduleRepairFailedText(const QString& message) {
    return QCoreApplication::translate("ScheduleHealth", "Couldn't repair the system task: %1")
        .arg(message);
}

ScheduleHealthReader::ScheduleHealthReader(std::shared_ptr<LinuxScheduledTask> tasks,
                                           QString logDirectory, std::function<QDateTime()> now)
    : m_tasks(std::move(tasks))
    , m_logDirectory(std::move(logDirectory))
    , m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); }) {}

QCoro::Task<ScheduleHealth> ScheduleHealthReader::read(QList<ScheduledAnalysisItem> schedules) {
    // Copied into the coroutine frame before the first await, so nothing below reaches through
    // this, even if the reader is destroyed meanwhile.
    const std::shared_ptr<LinuxScheduledTask> tasks = m_tasks;
    const QString logDirectory = m_logDirectory;
    QList<ScheduleTaskHealth> healths;
    for (const ScheduledAnalysisItem& schedule : schedules) {
        ScheduleTaskReading reading;
        reading.schedule = schedule;
        reading.runLog = readLogTail(scheduledRunLogPath(logDirectory, schedule.id));
        QString unitDirectoryError;
        // Looking up units can throw; the text is kept so that the log result is still reported
        // for this schedule and the loop goes on to the next.
        try {
            reading.serviceUnit = tasks->installedUnit(schedule.id, QStringLiteral(".service"));
            reading.timerUnitPresent =
                tasks->installedUnit(schedule.id, QStringLiteral(".timer")).has_value();
        } catch (const std::exception& error) {
            unitDirectoryError = QString::fromUtf8(error.what());
        }
        if (unitDirectoryError.isEmpty()) {
            reading.show = co_await tasks->showTimer(schedule.id);
            healths.append(assessScheduleTask(reading, tasks->executable()));
        } else {
            // Without a unit directory nothing can be checked or repaired.
            ScheduleTaskHealth health = assessScheduleTask(reading, tasks->executable());
            // Replaces the verdict drawn from the incomplete reading. A schedule with no next run
            // expects no task, so it has no problem to report.
            if (schedule.nextRunAt) {
                health.problem = TaskProblem::unreadable;
                health.detail = unitDirectoryError;
            }
            healths.append(health);
        }
    }
    std::optional<bool> lingering;
    // Asked once for all schedules, and not at all when there are none. A failed query leaves
    // lingering unknown.
    if (!schedules.isEmpty()) {
        const ProgramAnswer linger = co_await tasks->showLinger();
        if (linger.ran && linger.exitCode == 0) {
            lingering = lingerFromShow(linger.out);
        }
    }
    ScheduleHealth health = combineScheduleHealth(healths, lingering);
    co_return health;
}

QCoro::Task<> ScheduleHealthReader::repair(QList<ScheduledAnalysisItem> schedules,
                                           QStringList ids) {
    const std::shared_ptr<LinuxScheduledTask> tasks = m_tasks;
    const QDateTime now = m_now();
    for (const ScheduledAnalysisItem& schedule : schedules) {
        if (!ids.contains(schedule.id) || !schedule.nextRunAt) {
            continue;
        }
        const QDateTime runAt = upcomingRunAt(*schedule.nextRunAt, now);
        // The same kinds of arguments as when a choice is applied, so a repaired timer is
        // installed the same way. A throw here goes to the caller and leaves the remaining
        // schedules unrepaired.
        co_await tasks->schedule(toWireString(schedule.frequency), runAt, schedule.id);
    }
}

// A future time is returned in local form. A past one moves forward by days and keeps its time of
// day: 1 March 09:00 seen on 3 March at 08:00 gives 3 March 09:00, and at 10:00 gives 4 March
// 09:00.
QDateTime upcomingRunAt(const QDateTime& runAt, const QDateTime& now) {
    QDateTime local = runAt.toLocalTime();
    if (local > now) {
        return local;
    }
    // Jumps straight to today's date instead of stepping through each missed day. Adding days in
    // local time holds the clock time steady across a summer time change.
    local = local.addDays(local.daysTo(now.toLocalTime()));
    while (local <= now) {
        local = local.addDays(1);
    }
    return local;
}

} // namespace ostrel
