// The schedule's health: systemd's answers and the run log read as tables, the line decided
// over fake systemctl/loginctl outputs and real unit files, and Repair through the view model.

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/features/analysis/agent_dashboard_controller.h"
#include "ostrel_app/features/scheduled_analysis/schedule_health.h"
#include "ostrel_app/features/scheduled_analysis/schedule_health_view_model.h"
#include "ostrel_app/features/scheduled_analysis/schedule_providers.h"
#include "ostrel_app/features/settings/locale_notifier.h"
#include "ostrel_app/features/settings/shared_preferences.h"
#include "ostrel_app/services/scheduled_analysis_runner.h"
#include "ostrel_app/tests/scheduled_analysis/fake_systemd.h"
#include "ostrel_ui/src/translations.h"
#include "testsupport/await_task.h"
#include "testsupport/canned_http_server.h"

#include <QSettings>
#include <QTest>

#include <ctime>

using namespace ostrel;
using testsupport::awaitTask;

// Lets the test tables hold optional times as a column type. The macro specialises a Qt template,
// so it has to stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(std::optional<QDateTime>)

namespace {

// The path the reader takes for the running app. Units that start anything else, such as
// /old/ostrel_app in the tables, count as stale.
const QString kApp = QStringLiteral("/opt/ostrel/bin/ostrel_app");
// Tue 5 Mar 2030, 08:00 UTC: the service's next run of the schedule in the tables.
const QDateTime kNextRunAt(QDate(2030, 3, 5), QTime(8, 0), Qt::UTC);

// Builds the text `systemctl show` prints for a timer. The defaults describe a healthy one; an
// empty next stands for a timer with no coming elapse, as one that is stopped has.
QString show(const QString& next, const QString& load = "loaded",
             const QString& active = "active") {
    return QStringLiteral("NextElapseUSecRealtime=%1\nLastTriggerUSec=n/a\nLoadState=%2\n"
                          "ActiveState=%3\n")
        .arg(next, load, active);
}

// The weekday is 2, Tuesday, in agreement with the date of kNextRunAt. The id is also what the
// unit names and the log path are derived from, so tests that install a task must use the same
// one.
ScheduledAnalysisItem weeklySchedule(const QString& id = QStringLiteral("w1")) {
    ScheduledAnalysisItem item;
    item.id = id;
    item.deviceId = "pc";
    item.frequency = ScanFrequency::weekly;
    item.weekday = 2;
    item.isActive = true;
    item.nextRunAt = kNextRunAt;
    return item;
}

// Ends the last line as a real log would, but gives an empty text for no lines instead of a single
// blank line.
QString logLines(const QStringList& lines) {
    return lines.join('\n') + (lines.isEmpty() ? "" : "\n");
}

} // namespace

// The tests climb from the pure parsers to the reader, which combines unit files, program answers
// and the log, and finally to the view model. When several fail together, the earliest one is
// usually the place to look.
class TstScheduleHealth : public QObject {
    Q_OBJECT

    ui::Translations m_translations{nullptr};

private slots:
    void initTestCase() {
        // Dates are shown in local time.
        qputenv("TZ", "UTC");
        // Changing the variable alone is not enough: the C library keeps the zone it has already
        // loaded until tzset() is called. This runs before the tables are built, so their local
        // times are UTC too.
        tzset();
    }

    // The unix form is what the reader asks for with --timestamp=unix; the longer form with
    // weekday and zone name is accepted as well. Anything that is no time gives an empty optional,
    // never an invalid date.
    void timestamps_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<QDateTime>>("time");
        QTest::newRow("unix") << "@1898928000" << std::optional<QDateTime>(kNextRunAt);
        QTest::newRow("pretty, UTC")
            << "Tue 2030-03-05 08:00:00 UTC" << std::optional<QDateTime>(kNextRunAt);
        // A zone name other than UTC is not looked up: the clock time is taken as local. The
        // expected value is therefore a local 08:00, whatever CET would mean.
        QTest::newRow("pretty, local zone")
            << "Tue 2030-03-05 08:00:00 CET"
            << std::optional<QDateTime>(QDateTime(QDate(2030, 3, 5), QTime(8, 0)));
        // The fraction is dropped, not rounded into the result: 08:00:00.25 is equal to 08:00:00.
        QTest::newRow("with microseconds")
            << "Tue 2030-03-05 08:00:00.250000 UTC" << std::optional<QDateTime>(kNextRunAt);
        QTest::newRow("n/a") << "n/a" << std::optional<QDateTime>();
        QTest::newRow("empty") << "" << std::optional<QDateTime>();
        // Zero is read as "no time set" and not as the start of 1970, which would otherwise show
        // up as a run date.
        QTest::newRow("zero") << "@0" << std::optional<QDateTime>();
        QTest::newRow("not a time") << "soon" << std::optional<QDateTime>();
    }

    void timestamps() {
        QFETCH(QString, value);
        // The comparison covers the optional itself, so a wrongly parsed "soon" and a wrongly
        // rejected date both fail.
        QTEST(parseSystemdTimestamp(value), "time");
    }

    // The properties are found by name and not by position, and unknown ones are ignored. An empty
    // LastTriggerUSec means the timer has not fired.
    void timerState() {
        const TimerState state = TimerState::fromShow(
            "NextElapseUSecRealtime=@1898928000\nLastTriggerUSec=\nLoadState=loaded\n"
            "ActiveState=active\nUnrelated=x=y\n");
        QCOMPARE(state.nextElapse, std::optional<QDateTime>(kNextRunAt));
        QCOMPARE(state.lastTrigger, std::optional<QDateTime>());
        QCOMPARE(state.loadState, QStringLiteral("loaded"));
        QCOMPARE(state.activeState, QStringLiteral("active"));
        // The split is at the first equals sign, so a value may contain more of them.
        QCOMPARE(parseShowProperties("Unrelated=x=y\n").value("Unrelated"), QStringLiteral("x=y"));
        // Lingering has three results: yes, no and unknown. An error text must not be read as
        // "no", or the user would be told about a restriction nobody has confirmed.
        QCOMPARE(lingerFromShow("Linger=yes\n"), std::optional<bool>(true));
        QCOMPARE(lingerFromShow("Linger=no"), std::optional<bool>(false));
        QCOMPARE(lingerFromShow("Failed to get user"), std::optional<bool>());
    }

    // How each run in a log ended, oldest first: "<outcome>/<failure>".
    void runs_data() {
        // The log has one line per event and no line that names the result, so the outcome is
        // derived: "started" opens a run and the first concluding event closes it. Lines such as
        // agent_ready in between decide nothing.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("runs");
        // The placeholder is the last digit of the seconds: t.arg(3) gives 08:00:03, which keeps
        // the events of a row in order.
        const QString t = "2030-03-02T08:00:0%1.000 ";
        QTest::newRow("empty log") << QStringList{} << QStringList{};
        QTest::newRow("completed")
            << QStringList{t.arg(0) + "started", t.arg(1) + "device_token_refreshed expires=null",
                           t.arg(2) + "analysis_started device=pc schedule=w1",
                           t.arg(3) + "analysis_completed schedule=w1"}
            << QStringList{"completed"};
        // A wake-up that found nothing due is a proper ending, but kept apart from "completed",
        // because it must not be shown as an analysis.
        QTest::newRow("not due") << QStringList{t.arg(0) + "started",
                                                t.arg(1) + "schedule_not_due next=2030-03-05"}
                                 << QStringList{"notDue"};
        // An expired token and one refused by the service end in the same failure, since the
        // user's remedy is the same for both: open the app while signed in.
        QTest::newRow("token expired")
            << QStringList{t.arg(0) + "started", t.arg(1) + "device_token_expired expired=x"}
            << QStringList{"failed/authorization"};
        QTest::newRow("token refused")
            << QStringList{t.arg(0) + "started",
                           t.arg(1) + "device_token_rejected status=401 message=<none> cleared"}
            << QStringList{"failed/authorization"};
        QTest::newRow("service unreachable")
            << QStringList{t.arg(0) + "started",
                           t.arg(1) + "device_token_refresh_failed NetworkException"}
            << QStringList{"failed/service"};
        QTest::newRow("lock held")
            << QStringList{t.arg(0) + "started", t.arg(1) + "lock_wait_timeout giving_up"}
            << QStringList{"failed/busy"};
        QTest::newRow("schedule gone")
            << QStringList{t.arg(0) + "started", t.arg(1) + "schedule_not_found device=pc"}
            << QStringList{"failed/notFound"};
        QTest::newRow("analysis not completed")
            << QStringList{t.arg(0) + "started",
                           t.arg(1) + "analysis_finished status=error schedule=w1"}
            << QStringList{"failed/analysis"};
        QTest::newRow("agent failed")
            << QStringList{t.arg(0) + "started", t.arg(1) + "run_failed AgentServiceException: x"}
            << QStringList{"failed/analysis"};
        // A run without a conclusion is left unfinished as long as it is the last one, because it
        // may still be going on.
        QTest::newRow("still running")
            << QStringList{t.arg(0) + "started", t.arg(1) + "agent_ready device=pc"}
            << QStringList{"unfinished"};
        // The first run has the same lines as an unfinished one, but a new start follows it. It
        // can no longer be running, so it becomes a failed analysis.
        QTest::newRow("a run cut short by the next one")
            << QStringList{t.arg(0) + "started", t.arg(1) + "agent_ready device=pc",
                           t.arg(2) + "started", t.arg(3) + "schedule_not_due next=null"}
            << QStringList{"failed/analysis", "notDue"};
        // Two failure lines in one run must not give two entries: after analysis_failed the run is
        // closed and run_failed is passed over.
        QTest::newRow("first conclusion counts")
            << QStringList{t.arg(0) + "started", t.arg(1) + "analysis_failed X schedule=w1",
                           t.arg(2) + "run_failed Y"}
            << QStringList{"failed/analysis"};
        // The completed line has no start before it, "garbage" has no time, and month 13 does not
        // exist. The run thus begins at second 01, and the early completion is not credited to it.
        QTest::newRow("lines before the first start and garbage are skipped")
            << QStringList{t.arg(0) + "analysis_completed schedule=w1", "garbage",
                           "2030-13-45T00:00:00 started", t.arg(1) + "started",
                           t.arg(2) + "lock_wait_timeout giving_up"}
            << QStringList{"failed/busy"};
        // A time with an offset has to be recognised as well, or the start would be skipped and
        // the whole run lost.
        QTest::newRow("with a zone designator")
            << QStringList{"2030-03-02T08:00:00.000+01:00 started",
                           "2030-03-02T08:00:05.000+01:00 analysis_completed schedule=w1"}
            << QStringList{"completed"};
    }

    void runs() {
        QFETCH(QStringList, lines);
        QStringList outcomes;
        const QList<LoggedRun> runs = runsFromLog(logLines(lines));
        for (const LoggedRun& run : runs) {
            // Indexed with the numeric value of the enums, so the order of the names must follow
            // the declarations of RunOutcome and RunFailure. A value inserted there needs its name
            // at the same position here.
            static const char* const names[] = {"completed", "failed", "notDue", "unfinished"};
            static const char* const failures[] = {"",     "authorization", "service",
                                                   "busy", "notFound",      "analysis"};
            QString text = names[static_cast<int>(run.outcome)];
            // With no failure the text is just the outcome, so the empty first entry of the
            // failure names merely fills index 0.
            if (run.failure != RunFailure::none) {
                text += QStringLiteral("/") + failures[static_cast<int>(run.failure)];
            }
            outcomes.append(text);
        }
        QTEST(outcomes, "runs");
    }

    void lastAnalysisRunSkipsChecksThatFoundNothingDue() {
        const QString t = "2030-03-0%1T08:00:00.000 ";
        // One analysis on 1 March, then wake-ups on the 2nd and 3rd that found nothing due. The
        // answer has to be the run of the 1st, though two newer ones are in the log.
        const QList<LoggedRun> runs =
            runsFromLog(logLines({t.arg(1) + "started", t.arg(1) + "analysis_completed schedule=w1",
                                  t.arg(2) + "started", t.arg(2) + "schedule_not_due next=x",
                                  t.arg(3) + "started", t.arg(3) + "schedule_not_due next=x"}));
        const auto last = lastAnalysisRun(runs);
        QVERIFY(last);
        QCOMPARE(last->outcome, RunOutcome::completed);
        // The log's times have no zone and are read as local time, so the expected value is local
        // too.
        QCOMPARE(last->startedAt, QDateTime(QDate(2030, 3, 1), QTime(8, 0)));
        // A log with nothing but such wake-ups counts as "has not run yet", not as a run that
        // ended somehow.
        QVERIFY(!lastAnalysisRun(
            runsFromLog(logLines({t.arg(2) + "started", t.arg(2) + "schedule_not_due next=x"}))));
    }

    // The line for one weekly schedule (next run on the service: Tue 5 Mar 08:00), decided from
    // its unit files, `systemctl --user show`, `loginctl show-user` and its run log.
    void line_data() {
        // Each row sets the sources independently, so they can contradict each other on purpose.
        // That shows which one wins, for example missing files against a timer reported as active.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("units"); // "current", "old" (another path) or "none"
        QTest::addColumn<int>("showExit");
        QTest::addColumn<QString>("showOut");
        QTest::addColumn<QString>("linger");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("nextRun");
        QTest::addColumn<QString>("lastRun");
        QTest::addColumn<QString>("lingering");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("canRepair");

        // The timer wakes the app daily, while the schedule is due weekly. The next run shown is
        // therefore the later of the two times: Monday's elapse against the service's Tuesday
        // 08:00 gives Tuesday.
        const QString mondayElapse = "@1898841600"; // Mon 4 Mar 08:00, a wake-up before it is due
        // The run lasts from 08:00 to 08:20. The line is expected to show 08:00, so it is the
        // start that counts as the time of the run.
        const QStringList completed = {"2030-03-02T08:00:00.000 started",
                                       "2030-03-02T08:20:00.000 analysis_completed schedule=w1"};
        // The log is not empty, yet the line for it reads "Not run yet", since a check that found
        // nothing due is no analysis.
        const QStringList notDue = {"2030-03-02T08:00:00.000 started",
                                    "2030-03-02T08:00:03.000 schedule_not_due next=x"};
        const QStringList expired = {"2030-03-02T08:00:00.000 started",
                                     "2030-03-02T08:00:01.000 device_token_expired expired=x"};
        const QString next = "Next run: Tue 5 Mar, 08:00";
        const QString missing = "The system task of this schedule is missing, so it won't run "
                                "while the app is closed.";

        QTest::newRow("scheduled") << "en"
                                   << "current" << 0 << show(mondayElapse) << "Linger=yes"
                                   << completed << next << "Last run: Sat 2 Mar, 08:00, completed"
                                   << ""
                                   << "" << false;
        QTest::newRow("never ran") << "en"
                                   << "current" << 0 << show(mondayElapse) << "Linger=yes" << notDue
                                   << next << "Not run yet"
                                   << ""
                                   << "" << false;
        QTest::newRow("last run failed")
            << "en"
            << "current" << 0 << show(mondayElapse) << "Linger=yes" << expired << next
            << "Last run: Sat 2 Mar, 08:00, failed (this computer's authorization is missing or "
               "expired; open the app while signed in)"
            << ""
            << "" << false;
        // Lingering off is a note and not a warning: the task is in order and there is nothing to
        // repair.
        QTest::newRow("lingering off") << "en"
                                       << "current" << 0 << show(mondayElapse) << "Linger=no"
                                       << QStringList{} << next << "Not run yet"
                                       << "Runs only while you are logged in to this computer"
                                       << "" << false;
        // The other side of the rule for the next run: the elapse is 23.5 hours after Tuesday
        // 08:00, which is Wednesday 07:30 and later than the service's time, so it is the one
        // shown.
        QTest::newRow("systemd fires later than the service's time")
            << "en"
            << "current" << 0 << show("@1899012600") << "Linger=yes" << QStringList{}
            << "Next run: Wed 6 Mar, 07:30"
            << "Not run yet"
            << ""
            << "" << false;
        // systemd still reports the timer as loaded and active, but without the files the task
        // counts as missing. A stale answer must not hide that.
        QTest::newRow("unit missing")
            << "en"
            << "none" << 0 << show("") << "Linger=yes" << QStringList{} << next << "Not run yet"
            << "" << missing << true;
        // The reverse: the files exist, but systemd does not know the unit. The result and the
        // remedy are the same as for missing files.
        QTest::newRow("unknown to systemd")
            << "en"
            << "current" << 0 << show("", "not-found", "inactive") << "Linger=yes" << QStringList{}
            << next << "Not run yet"
            << "" << missing << true;
        QTest::newRow("stale path")
            << "en"
            << "old" << 0 << show(mondayElapse) << "Linger=yes" << QStringList{} << next
            << "Not run yet"
            << ""
            << "The system task still starts an old copy of the app, so it won't run while the "
               "app is closed."
            << true;
        // Loaded but inactive: the files are right and systemd knows them, yet nothing would fire.
        // It gets its own text but can be repaired in the same way.
        QTest::newRow("timer stopped")
            << "en"
            << "current" << 0 << show("", "loaded", "inactive") << "Linger=yes" << QStringList{}
            << next << "Not run yet"
            << ""
            << "The system timer of this schedule is stopped, so it won't run while the app is "
               "closed."
            << true;
        // Not being able to ask is different from a broken task, so no repair is offered. The next
        // run falls back on the service's time, and unknown lingering leaves its line empty.
        QTest::newRow("systemd unreachable")
            << "en"
            << "current" << 1 << ""
            << "" << QStringList{} << next << "Not run yet"
            << ""
            << "Couldn't check the system task: Failed to connect to bus" << false;
        QTest::newRow("es scheduled")
            << "es"
            << "current" << 0 << show(mondayElapse) << "Linger=no" << completed
            << "Próxima ejecución: mar 5 mar, 08:00"
            << "Última ejecución: sáb 2 mar, 08:00, completada"
            << "Solo se ejecuta mientras tengas la sesión iniciada en este equipo"
            << "" << false;
        QTest::newRow("es last run failed")
            << "es"
            << "current" << 0 << show(mondayElapse) << "Linger=yes" << expired
            << "Próxima ejecución: mar 5 mar, 08:00"
            << "Última ejecución: sáb 2 mar, 08:00, fallida (falta la autorización de este equipo "
               "o ha caducado; abre la app con la sesión iniciada)"
            << ""
            << "" << false;
        // The empty linger value makes loginctl fail in line(), so this row also shows that a
        // warning can stand without the lingering note.
        QTest::newRow("es unit missing")
            << "es"
            << "none" << 0 << show("") << "" << QStringList{}
            << "Próxima ejecución: mar 5 mar, 08:00"
            << "Todavía no se ha ejecutado"
            << ""
            << "Falta la tarea del sistema de esta programación, así que no se ejecutará con la "
               "app cerrada."
            << true;
    }

    void line() {
        QFETCH(QString, language);
        QFETCH(QString, units);
        QFETCH(int, showExit);
        QFETCH(QString, showOut);
        QFETCH(QString, linger);
        QFETCH(QStringList, log);
        m_translations.setLanguage(language);
        fakesystemd::Fixture f;
        const ScheduledAnalysisItem schedule = weeklySchedule();
        // The files are written by the real installer, so the reader is tested against exactly
        // what the app would put there. "old" changes nothing but the path of the executable.
        if (units != "none") {
            LinuxScheduledTask installer(f.options(units == "old" ? "/old/ostrel_app" : kApp));
            awaitTask(installer.schedule("weekly", kNextRunAt, schedule.id));
        }
        // Prepared after the installation and limited to "show". The installer's own systemctl
        // calls are not affected by the answers of a row.
        f.answer("systemctl", showExit, showOut, showExit ? "Failed to connect to bus\n" : "",
                 "show");
        f.answer("loginctl", linger.isEmpty() ? 1 : 0, linger, "", "show-user");
        const QString logDir = f.root.filePath("state");
        QDir().mkpath(logDir);
        // The path comes from the function shared with the scheduled runner, so the test does not
        // fix a file name of its own.
        fakesystemd::writeText(scheduledRunLogPath(logDir, schedule.id), logLines(log));
        // Drops what the installer did. The comparison at the end is of the complete list of calls
        // and would otherwise contain its enabling of the timer.
        f.forgetCalls();

        // Uses the current path even when the units were installed with the old one; that
        // difference is what makes them stale.
        ScheduleHealthReader reader(std::make_shared<LinuxScheduledTask>(f.options(kApp)), logDir);
        const ScheduleHealth health = awaitTask(reader.read({schedule}));
        // The locale shapes the dates, while the words come from the translation set above. Both
        // have to be the row's language for a consistent line.
        const ScheduleHealthTexts texts = scheduleHealthTexts(health, QLocale(language));
        QTEST(texts.nextRun, "nextRun");
        QTEST(texts.lastRun, "lastRun");
        QTEST(texts.lingering, "lingering");
        QTEST(texts.warning, "warning");
        QTEST(texts.canRepair, "canRepair");
        // Only read-only questions were asked.
        QCOMPARE(f.calls(), (QStringList{"--user show " + LinuxScheduledTask::unitName("w1") +
                                             ".timer --timestamp=unix -p "
                                             "NextElapseUSecRealtime,LastTriggerUSec,LoadState,"
                                             "ActiveState",
                                         "show-user ana -p Linger"}));
        // The repair tests further down expect English texts and do not choose a language.
        m_translations.setLanguage("en");
    }

    // Several schedules: the earliest next run, the latest last run, the worst problem.
    void severalSchedulesMakeOneLine() {
        // Next run 5 March, last run 24 February, and a problem that cannot be repaired from here.
        ScheduleTaskHealth soon;
        soon.scheduleId = "a";
        soon.nextRun = kNextRunAt;
        soon.problem = TaskProblem::unreadable;
        soon.detail = "bus";
        soon.lastRun = LoggedRun{kNextRunAt.addDays(-9), kNextRunAt.addDays(-9),
                                 RunOutcome::completed, RunFailure::none};
        // Next run 8 March, last run 3 March, with a stale path. Each of the two schedules thus
        // supplies a different part of the combined line.
        ScheduleTaskHealth later;
        later.scheduleId = "b";
        later.nextRun = kNextRunAt.addDays(3);
        later.problem = TaskProblem::stalePath;
        later.lastRun = LoggedRun{kNextRunAt.addDays(-2), kNextRunAt.addDays(-2),
                                  RunOutcome::failed, RunFailure::busy};
        // The stale path outranks the unreadable state. "b" alone is listed for repair, because
        // nothing is known to be wrong with the task of "a".
        const ScheduleHealth health = combineScheduleHealth({soon, later}, false);
        QVERIFY(health.hasSchedules);
        QCOMPARE(health.nextRun, std::optional<QDateTime>(kNextRunAt));
        QCOMPARE(health.lastRun, later.lastRun);
        QCOMPARE(health.problem, TaskProblem::stalePath);
        QCOMPARE(health.repairIds, QStringList{"b"});
        QCOMPARE(health.lingering, std::optional<bool>(false));
        // No schedules: nothing to show at all.
        const ScheduleHealthTexts none =
            scheduleHealthTexts(combineScheduleHealth({}, false), QLocale("en"));
        // Lingering was passed as off, but its note is left out too: without schedules there is
        // nothing it could apply to.
        QVERIFY(none.nextRun.isEmpty() && none.lastRun.isEmpty() && none.lingering.isEmpty() &&
                none.warning.isEmpty());
    }

    // A schedule without nextRunAt gets no task when applied, so a missing one is no problem.
    void aScheduleWithoutRunTimeNeedsNoTask() {
        // No unit is installed and no answer prepared. The same situation with a run time would be
        // reported as a missing task.
        fakesystemd::Fixture f;
        ScheduledAnalysisItem item = weeklySchedule();
        item.nextRunAt.reset();
        ScheduleHealthReader reader(std::make_shared<LinuxScheduledTask>(f.options(kApp)),
                                    f.root.path());
        const ScheduleHealth health = awaitTask(reader.read({item}));
        QCOMPARE(health.problem, TaskProblem::none);
        QVERIFY(!health.nextRun);
    }

    // A past time moves forward by whole days until it lies after now, so the time of day is kept
    // and the weekday is not.
    void upcomingRunTimes_data() {
        QTest::addColumn<QDateTime>("runAt");
        QTest::addColumn<QDateTime>("upcoming");
        const QDateTime now(QDate(2030, 3, 10), QTime(12, 0), Qt::UTC);
        QTest::newRow("ahead stays") << now.addSecs(60) << now.addSecs(60);
        QTest::newRow("earlier today moves to tomorrow")
            << QDateTime(QDate(2030, 3, 10), QTime(8, 0), Qt::UTC)
            << QDateTime(QDate(2030, 3, 11), QTime(8, 0), Qt::UTC);
        // From 1 March 18:00 nine days are enough: on the 10th, 18:00 is still ahead of the
        // clock's 12:00. The row above needs the 11th, because 08:00 has already gone by.
        QTest::newRow("days ago, later in the day")
            << QDateTime(QDate(2030, 3, 1), QTime(18, 0), Qt::UTC)
            << QDateTime(QDate(2030, 3, 10), QTime(18, 0), Qt::UTC);
        // The result has to be strictly later than now; a timer set for this very moment could
        // miss it.
        QTest::newRow("exactly now moves a day") << now << now.addDays(1);
    }

    void upcomingRunTimes() {
        QFETCH(QDateTime, runAt);
        // Must be the same moment as in the table, whose expected values are worked out from it.
        const QDateTime now(QDate(2030, 3, 10), QTime(12, 0), Qt::UTC);
        QTEST(upcomingRunAt(runAt, now).toUTC(), "upcoming");
    }

    // The view model over the app's providers: the broken task is reported, Repair reinstalls
    // it at the schedule's time of day, and the warning goes.
    void repairFixesTheTask_data() {
        // The failure column is the error text of systemctl's "enable"; when empty, the repair
        // succeeds. The expected warning after a failure names the repair, not the original
        // problem.
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("warningAfter");
        QTest::newRow("unit missing") << "none"
                                      << ""
                                      << "";
        QTest::newRow("stale path") << "old"
                                    << ""
                                    << "";
        QTest::newRow("systemctl fails while repairing")
            << "old"
            << "Failed to connect to bus"
            << "Couldn't repair the system task: Failed to connect to bus";
    }

    void repairFixesTheTask() {
        QFETCH(QString, units);
        QFETCH(QString, failure);
        fakesystemd::Fixture f;
        // With "none" nothing is installed, so the reader finds no files at all.
        if (units == "old") {
            LinuxScheduledTask installer(f.options("/old/ostrel_app"));
            awaitTask(installer.schedule("weekly", kNextRunAt, "w1"));
        }
        // The timer is reported as active from the start. The problem found first is therefore due
        // to the files alone, and rewriting them is enough to make the warning go.
        f.answer("systemctl", 0, show("@1898841600"), "", "show");
        f.answer("loginctl", 0, "Linger=yes", "", "show-user");
        if (!failure.isEmpty()) {
            // The units get rewritten, but systemd never starts the timer.
            f.answer("systemctl", 1, "", failure, "enable");
            // Replaces the healthy answer. After the rewriting the path is right, but the timer
            // still counts as stopped, so there is something left to repair.
            f.answer("systemctl", 0, show("", "loaded", "inactive"), "", "show");
        }
        testsupport::CannedHttpServer service;
        service.answer("/api/v1/scheduled-analysis",
                       {200,
                        R"([{"id":"w1","deviceId":"pc","frequency":"weekly","weekday":2,)"
                        R"("isActive":true,"nextRunAt":"2030-03-05T08:00:00Z"}])",
                        {}});
        ApiClientOptions client;
        client.baseUrl = service.baseUrl();
        // Shared between the health check and the repair through the provider, and set to the
        // current path, so a repaired unit is recognised as current.
        const auto tasks = std::make_shared<LinuxScheduledTask>(f.options(kApp));
        // The clock stands at 10 March 12:00, five days after the service's next run. Repair
        // therefore cannot use that time as it is and has to move it forward. The locale is fixed
        // so that the result does not depend on the machine.
        ProviderContainer container(ProviderContainer::Options{
            {sharedPreferencesProvider.overrideWithValue(
                 std::make_shared<QSettings>(f.root.filePath("prefs.ini"), QSettings::IniFormat)),
             deviceLocaleProvider.overrideWithValue(QLocale("en")),
             scheduleDeviceIdProvider.overrideWithValue(std::optional<QString>("pc")),
             scheduledAnalysisApiProvider.overrideWithValue(std::make_shared<ScheduledAnalysisApi>(
                 std::make_shared<ApiClient>(client), [] { return std::optional<QString>(); })),
             linuxScheduledTaskProvider.overrideWithValue(tasks),
             scheduledRunLogDirectoryProvider.overrideWithValue(f.root.path()),
             analysisClockProvider.overrideWithValue(std::function<QDateTime()>(
                 [] { return QDateTime(QDate(2030, 3, 10), QTime(12, 0), Qt::UTC); }))},
            {}});
        // Created after the container it is attached to, and so destroyed before it.
        ScheduleHealthViewModel vm;
        vm.attachTo(container);
        // The schedules and their health are fetched asynchronously, so these checks keep the
        // event loop running until they hold or time out.
        QTRY_VERIFY(vm.shown());
        QTRY_VERIFY(vm.canRepair());
        QVERIFY(!vm.warningText().isEmpty());

        // From here on the list contains just the calls of the repair and of the reading that
        // follows it.
        f.forgetCalls();
        vm.repair();
        // Relies on repair() setting busy() before it returns. Otherwise this wait would end at
        // once and the old warning would be compared.
        QTRY_VERIFY(!vm.busy());
        QTEST(vm.warningText(), "warningAfter");
        // Expected in the failing row as well: systemd has to read the rewritten units before the
        // timer can be enabled, so this call comes before the one that fails.
        QVERIFY(f.calls().contains("--user daemon-reload"));
        if (failure.isEmpty()) {
            QVERIFY(!vm.canRepair());
            QVERIFY(f.calls().contains("--user enable --now " + LinuxScheduledTask::unitName("w1") +
                                       ".timer"));
            const QString service = fakesystemd::readText(
                f.unitDir() + "/" + LinuxScheduledTask::unitName("w1") + ".service");
            // Read from the file itself, so the row with the old path proves that the unit was
            // rewritten and not just enabled again.
            QCOMPARE(LinuxScheduledTask::execStartExecutable(service),
                     std::optional<QString>(kApp));
            // The service's Tue 08:00 UTC has passed by the clock; the timer keeps its time.
            QVERIFY(fakesystemd::readText(f.unitDir() + "/" + LinuxScheduledTask::unitName("w1") +
                                          ".timer")
                        .contains("OnCalendar=*-*-* 10:00:00\n"));
        } else {
            QVERIFY(vm.canRepair()); // it can be tried again
        }
    }
};

// No display is needed: the view model is used directly as an object, without a window.
QTEST_GUILESS_MAIN(TstScheduleHealth)
#include "tst_schedule_health.moc"
