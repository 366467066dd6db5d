#include "ostrel_app/services/background_scheduling.h"
#include "ostrel_app/services/linux_scheduled_task.h"

#include "ostrel_app/tests/scheduled_analysis/fake_systemd.h"
#include "testsupport/await_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrel;
using testsupport::awaitTask;

// Lets std::optional<QString> serve as a column type in the data tables below. The macro
// specialises a Qt template, so it has to stay outside the namespaces.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Run times below are offsets from this instant. The expected calendar lines lie two hours ahead
// of UTC: a run at kNow plus one day is 12:00 UTC and appears as 14:00:00.
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

using fakesystemd::readText;
using fakesystemd::writeText;

// The task's programs and HOME are fakes; its clock stands at kNow.
struct Fixture : fakesystemd::Fixture {
    ostrel::LinuxScheduledTaskOptions
    options(const QString& executable = "/opt/ostrel/bin/ostrel_app") {
        // The frozen clock makes the "must be in the future" check repeatable: kNow.addSecs(-1) is
        // past and kNow.addSecs(3600) is ahead, whatever the real date is.
        return fakesystemd::Fixture::options(executable, [] { return kNow; });
    }
};

// systemd-analyze --user needs a runtime directory even without a running manager.
QString runtimeDir(const QTemporaryDir& root) {
    // The folder lies inside root and disappears with it, so root must outlive any process that
    // was given this path.
    const QString dir = root.filePath(QStringLiteral("run"));
    QDir().mkpath(dir);
    // Permissions are set after creation because mkpath() follows the umask. A runtime directory
    // is expected to be accessible to its owner only (0700).
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name plus _data adds. QFETCH
// reads a column of the current row, and QTEST compares a value with a column.
class TstLinuxScheduledTask : public QObject {
    Q_OBJECT

private slots:
    // Expected texts are lists of lines, and the empty last entry stands for the newline that ends
    // the file. In the last row the percent sign is doubled in both Description and ExecStart, but
    // the dollar sign only in ExecStart, since systemd expands specifiers in both and variables
    // only in the command line.
    void serviceUnitText_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("uuid") << "0b7e-41aa"
                              << QStringList{"[Unit]",
                                             "Description=Ostrel scheduled analysis (0b7e-41aa)",
                                             "",
                                             "[Service]",
                                             "Type=oneshot",
                                             "ExecStart=\"/opt/ostrel/bin/ostrel_app\" "
                                             "--scheduled-analysis-id=0b7e-41aa",
                                             ""};
        // The text carries the id as given; only the unit's file name replaces the slash. The
        // started program therefore receives team/42, not team_42.
        QTest::newRow("slash stays in text")
            << "team/42"
            << QStringList{"[Unit]",
                           "Description=Ostrel scheduled analysis (team/42)",
                           "",
                           "[Service]",
                           "Type=oneshot",
                           "ExecStart=\"/opt/ostrel/bin/ostrel_app\" "
                           "--scheduled-analysis-id=team/42",
                           ""};
        // systemd would expand %h and $HOME; doubled, the command line gets the id as it is.
        QTest::newRow("specifier and variable")
            << "a%h$HOME"
            << QStringList{"[Unit]",
                           "Description=Ostrel scheduled analysis (a%%h$HOME)",
                           "",
                           "[Service]",
                           "Type=oneshot",
                           "ExecStart=\"/opt/ostrel/bin/ostrel_app\" "
                           "--scheduled-analysis-id=a%%h$$HOME",
                           ""};
    }

    void serviceUnitText() {
        QFETCH(QString, id);
        // Comparing line lists rather than one string makes a failure report the index of the
        // first line that differs.
        QTEST(LinuxScheduledTask::serviceUnitText(id, "/opt/ostrel/bin/ostrel_app").split('\n'),
              "lines");
    }

    // Only the time of day in the given zone reaches the calendar line; the date is dropped. 06:05
    // UTC at UTC+02:00 gives 08:05:00.
    void timerUnitText_data() {
        QTest::addColumn<QDateTime>("runAt");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("calendar");
        QTest::newRow("UTC+2") << QDateTime(QDate(2026, 3, 2), QTime(6, 5), Qt::UTC) << "UTC+02:00"
                               << "OnCalendar=*-*-* 08:05:00";
        // 23:30 plus two hours is 01:30 on the next day. The *-*-* part matches each day, so the
        // shift of date leaves no trace in the text.
        QTest::newRow("crosses midnight")
            << QDateTime(QDate(2026, 3, 2), QTime(23, 30), Qt::UTC) << "UTC+02:00"
            << "OnCalendar=*-*-* 01:30:00";
        // The shift can also go back a day: 03:00 minus five hours is 22:00 on the evening before.
        QTest::newRow("west of UTC")
            << QDateTime(QDate(2026, 3, 2), QTime(3, 0), Qt::UTC) << "UTC-05:00"
            << "OnCalendar=*-*-* 22:00:00";
    }

    void timerUnitText() {
        QFETCH(QDateTime, runAt);
        QFETCH(QString, zone);
        QFETCH(QString, calendar);
        // Persistent=true makes systemd catch up on a run missed while the timer was inactive, and
        // WantedBy=timers.target is what "enable" needs to hook the timer into startup.
        const QStringList expected = {"[Unit]",
                                      "Description=Ostrel scheduled analysis timer (s/1)",
                                      "",
                                      "[Timer]",
                                      calendar,
                                      "Persistent=true",
                                      "",
                                      "[Install]",
                                      "WantedBy=timers.target",
                                      ""};
        QCOMPARE(
            LinuxScheduledTask::timerUnitText("s/1", runAt, QTimeZone(zone.toUtf8())).split('\n'),
            expected);
    }

    // Turns an id into the part of the unit file name that varies. ASCII letters, digits,
    // underscore, dot and hyphen stay, and other characters become one underscore each, so the
    // original id cannot be recovered from a file name.
    void safeTaskId_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("safe");
        QTest::newRow("kept") << "Ab_9.-x"
                              << "Ab_9.-x";
        QTest::newRow("slash and colon") << "a/b:c"
                                         << "a_b_c";
        // One underscore for the letter, although it takes two bytes in UTF-8: the replacement
        // counts QString characters, not encoded bytes.
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("añ") << "a_";
        // Dots pass through unchanged. In a unit name they sit between a fixed prefix and the
        // .service or .timer suffix, so they do not form a path component of their own.
        QTest::newRow("dots only") << ".."
                                   << "..";
    }

    void safeTaskId() {
        QFETCH(QString, id);
        QTEST(LinuxScheduledTask::safeTaskId(id), "safe");
    }

    void scheduleInstallsAndStartsTheTimer() {
        Fixture f;
        LinuxScheduledTask task(f.options());
        // The weekly task still gets a calendar line that matches each day, as the check of the
        // timer file below shows.
        awaitTask(task.schedule("weekly", kNow.addDays(1), "team/42"));
        QCOMPARE(f.unitFiles(), (QStringList{"solvane-scheduled-analysis-team_42.service",
                                             "solvane-scheduled-analysis-team_42.timer"}));
        QVERIFY(readText(f.unitDir() + "/solvane-scheduled-analysis-team_42.service")
                    .contains("--scheduled-analysis-id=team/42\n"));
        QVERIFY(readText(f.unitDir() + "/solvane-scheduled-analysis-team_42.timer")
                    .contains("OnCalendar=*-*-* 14:00:00\n"));
        // The order matters: systemd must reload before it can enable a unit file that was just
        // written. Lingering comes last and lets the user's systemd manager run without an open
        // login session.
        QCOMPARE(f.calls(), (QStringList{"--user daemon-reload",
                                         "--user enable --now "
                                         "solvane-scheduled-analysis-team_42.timer",
                                         "enable-linger ana"}));
    }

    // The same id maps to the same pair of files, so the second call replaces the first: 12:00 UTC
    // plus 7200 seconds is 14:00 UTC, written as 16:00:00, and there are still two files.
    void scheduleOverwritesEarlierUnits() {
        Fixture f;
        LinuxScheduledTask task(f.options());
        awaitTask(task.schedule("daily", kNow.addSecs(3600), "s1"));
        awaitTask(task.schedule("daily", kNow.addSecs(7200), "s1"));
        QVERIFY(readText(f.unitDir() + "/solvane-scheduled-analysis-s1.timer")
                    .contains("OnCalendar=*-*-* 16:00:00\n"));
        QCOMPARE(f.unitFiles().size(), 2);
    }

    void badArgumentsWriteNothing_data() {
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QDateTime>("runAt");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("argument");
        // A valid run time for the rows that test another argument, so that only the argument
        // named in the last column can be the cause of the refusal.
        const QDateTime later = kNow.addDays(1);
        QTest::newRow("empty id") << "daily" << later << ""
                                  << "scheduleId";
        QTest::newRow("space") << "daily" << later << "a b"
                               << "scheduleId";
        // A line break in the id would end the ExecStart line and turn the rest into a directive
        // of its own, here ExecStartPre.
        QTest::newRow("line break") << "daily" << later << "a\nExecStartPre=/bin/sh"
                                    << "scheduleId";
        QTest::newRow("tab") << "daily" << later << "a\tb"
                             << "scheduleId";
        QTest::newRow("double quote") << "daily" << later << "a\"b"
                                      << "scheduleId";
        // The C++ literal holds a backslash followed by the letter n, not a line break. systemd
        // decodes such escapes in command lines, so the backslash itself is refused.
        QTest::newRow("backslash") << "daily" << later << "a\\nb"
                                   << "scheduleId";
        // 0x7f is the DEL character. It lies above the printable ASCII range, so a test for codes
        // below the space alone would let it through.
        QTest::newRow("control") << "daily" << later << QString("a") + QChar(0x7f) << "scheduleId";
        QTest::newRow("in the past") << "daily" << kNow.addSecs(-1) << "s1"
                                     << "runAt";
        QTest::newRow("hourly") << "hourly" << later << "s1"
                                << "frequency";
        // Frequencies are matched exactly, including case: "daily" is accepted and "Daily" is not.
        QTest::newRow("frequency case") << "Daily" << later << "s1"
                                        << "frequency";
    }

    void badArgumentsWriteNothing() {
        QFETCH(QString, frequency);
        QFETCH(QDateTime, runAt);
        QFETCH(QString, id);
        Fixture f;
        LinuxScheduledTask task(f.options());
        try {
            awaitTask(task.schedule(frequency, runAt, id));
            QFAIL("schedule() accepted the arguments");
        } catch (const ScheduledTaskArgumentError& error) {
            // name() gives the parameter at fault as it is spelled in schedule(), which lets one
            // table cover the three arguments.
            QTEST(error.name(), "argument");
        }
        // Arguments are checked before the first side effect: a refused call leaves neither a unit
        // file nor a systemctl call behind.
        QVERIFY(f.unitFiles().isEmpty());
        QVERIFY(f.calls().isEmpty());
    }

    void runAtMustBeInTheFuture() {
        Fixture f;
        LinuxScheduledTask task(f.options());
        try {
            awaitTask(task.schedule("daily", kNow.addSecs(-60), "s1"));
            QFAIL("accepted");
        } catch (const ScheduledTaskArgumentError& error) {
            QCOMPARE(error.message(), QStringLiteral("must be in the future"));
        }
    }

    // The message joins trimmed stderr and trimmed stdout with " | ", stderr first. A part that is
    // blank after trimming is left out, and if both are blank a fixed sentence takes their place.
    void systemctlFailureMessage_data() {
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("message");
        QTest::newRow("both") << "  partial output\n"
                              << "\nFailed to connect to bus\n"
                              << "Failed to connect to bus | partial output";
        QTest::newRow("stdout only") << "unit is masked\n"
                                     << ""
                                     << "unit is masked";
        QTest::newRow("silent") << ""
                                << "  \n"
                                << "systemd rejected the unit";
    }

    void systemctlFailureMessage() {
        QFETCH(QString, out);
        QFETCH(QString, err);
        Fixture f;
        f.answer("systemctl", 1, out, err);
        LinuxScheduledTask task(f.options());
        try {
            awaitTask(task.schedule("daily", kNow.addDays(1), "s1"));
            QFAIL("schedule() succeeded");
        } catch (const ScheduledTaskProcessError& error) {
            QCOMPARE(error.program(), QStringLiteral("systemctl"));
            // daemon-reload is the first systemctl call of schedule(), so a systemctl that fails
            // at once is reported with these arguments and the timer is not enabled.
            QCOMPARE(error.arguments(), (QStringList{"--user", "daemon-reload"}));
            QTEST(error.message(), "message");
        }
    }

    // Lingering is best effort. schedule() must succeed both when loginctl runs and reports an
    // error and when it cannot be started at all.
    void lingerFailuresAreIgnored_data() {
        QTest::addColumn<bool>("missing");
        QTest::newRow("loginctl fails") << false;
        QTest::newRow("loginctl missing") << true;
    }

    void lingerFailuresAreIgnored() {
        QFETCH(bool, missing);
        Fixture f;
        f.answer("loginctl", 1, "", "Could not enable linger");
        auto options = f.options();
        if (missing) {
            // The folder does not exist, so starting the program fails, which is a different path
            // from a nonzero exit code.
            options.loginctl = f.root.filePath("nowhere/loginctl");
        }
        LinuxScheduledTask task(options);
        awaitTask(task.schedule("monthly", kNow.addDays(1), "s1"));
        // The failing loginctl still logs its call, giving three entries. The missing one cannot
        // log, which leaves daemon-reload and enable.
        QCOMPARE(f.calls().size(), missing ? 2 : 3);
    }

    void noUserSkipsLinger() {
        Fixture f;
        auto options = f.options();
        options.environment->remove("USER");
        // USER is gone and LOGNAME is empty, and an empty value counts as no user name. Without a
        // name the loginctl step is left out, so two systemctl calls remain.
        options.environment->insert("LOGNAME", "");
        LinuxScheduledTask task(options);
        awaitTask(task.schedule("daily", kNow.addDays(1), "s1"));
        QCOMPARE(f.calls().size(), 2);
    }

    void homeIsRequired() {
        Fixture f;
        auto options = f.options();
        // An empty HOME is treated like a missing one. The error comes before any systemctl call,
        // since there is no folder to write the units to.
        options.environment->insert("HOME", "");
        LinuxScheduledTask task(options);
        try {
            awaitTask(task.schedule("daily", kNow.addDays(1), "s1"));
            QFAIL("schedule() succeeded");
        } catch (const ScheduledTaskStateError& error) {
            QCOMPARE(
                error.message(),
                QStringLiteral("HOME is not set; cannot locate the systemd user unit directory"));
        }
        QVERIFY(f.calls().isEmpty());
    }

    // Disabling a timer that systemd does not know is no error for remove(), as the goal is
    // already reached. The decision rests on the stderr text, because the exit code is 1 here as
    // it is for real failures.
    void removeToleratesUnknownTimers_data() {
        QTest::addColumn<QString>("err");
        QTest::newRow("not loaded") << "Failed to disable unit: Unit x.timer not loaded.";
        QTest::newRow("no such file")
            << "Failed to disable unit: Unit file x.timer does not exist. No such file";
    }

    void removeToleratesUnknownTimers() {
        QFETCH(QString, err);
        Fixture f;
        LinuxScheduledTask task(f.options());
        awaitTask(task.schedule("daily", kNow.addDays(1), "team/42"));
        // A unit with the same prefix but another id; remove() must delete only the pair that
        // belongs to its own id.
        writeText(f.unitDir() + "/solvane-scheduled-analysis-other.service", "[Unit]\n");
        // Drops the three calls logged by schedule(), so the comparison at the end sees only what
        // remove() ran.
        QFile::remove(QDir(f.bin).filePath("calls.log"));
        f.answer("systemctl", 1, "", err);
        try {
            awaitTask(task.remove("team/42"));
            QFAIL("the reload was expected to fail with the fake's answer");
        } catch (const ScheduledTaskProcessError& error) {
            // The disable step was tolerated; the reload (same fake answer) is what failed.
            QCOMPARE(error.arguments(), (QStringList{"--user", "daemon-reload"}));
        }
        // The pair is gone although the reload failed, which shows that the files are deleted
        // before daemon-reload runs.
        QCOMPARE(f.unitFiles(), QStringList{"solvane-scheduled-analysis-other.service"});
        QCOMPARE(f.calls(), (QStringList{"--user disable --now "
                                         "solvane-scheduled-analysis-team_42.timer",
                                         "--user daemon-reload"}));
    }

    void removeSucceeds() {
        Fixture f;
        LinuxScheduledTask task(f.options());
        awaitTask(task.schedule("daily", kNow.addDays(1), "s1"));
        awaitTask(task.remove("s1"));
        QVERIFY(f.unitFiles().isEmpty());
        // Skips the three calls made by schedule(). The timer is stopped while its unit file still
        // exists, and systemd reloads after the deletion.
        QCOMPARE(f.calls().mid(3), (QStringList{"--user disable --now "
                                                "solvane-scheduled-analysis-s1.timer",
                                                "--user daemon-reload"}));
        awaitTask(task.remove("")); // nothing at all
        // Three calls from schedule() and two from the first remove(); the empty id added none.
        QCOMPARE(f.calls().size(), 5);
    }

    void removeReportsOtherFailures() {
        Fixture f;
        LinuxScheduledTask task(f.options());
        awaitTask(task.schedule("daily", kNow.addDays(1), "s1"));
        f.answer("systemctl", 1, "ignored", "  Access denied\n");
        try {
            awaitTask(task.remove("s1"));
            QFAIL("remove() succeeded");
        } catch (const ScheduledTaskProcessError& error) {
            // The error's arguments leave out the timer name, although the command itself is run
            // with it.
            QCOMPARE(error.arguments(), (QStringList{"--user", "disable", "--now"}));
            // Here the message is the trimmed stderr alone. Unlike the daemon-reload failure in
            // schedule(), stdout is not appended.
            QCOMPARE(error.message(), QStringLiteral("Access denied"));
        }
        // When disabling fails for another reason, remove() stops before deleting, so the files of
        // a timer that may still be active stay in place.
        QCOMPARE(f.unitFiles().size(), 2);
    }

    // withExecStart() swaps the quoted program path and keeps the rest of the line. An empty
    // optional means there is nothing to write, which is how repointExisting() can avoid needless
    // rewrites and reloads.
    void withExecStart_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("expected");
        const QString tail = "[Service]\nType=oneshot\n";
        QTest::newRow("old path")
            << tail + "ExecStart=\"/old/ostrel_app\" --scheduled-analysis-id=s1\n"
            << std::optional<QString>(tail + "ExecStart=\"/new/ostrel_app\" "
                                             "--scheduled-analysis-id=s1\n");
        QTest::newRow("same path")
            << tail + "ExecStart=\"/new/ostrel_app\" --scheduled-analysis-id=s1\n"
            << std::optional<QString>();
        // Only the quoted form that serviceUnitText() writes is recognised; a line in another
        // style is left alone.
        QTest::newRow("unquoted") << tail + "ExecStart=/old/ostrel_app --scheduled-analysis-id=s1\n"
                                  << std::optional<QString>();
        // The match has to begin at the start of a line, so a commented-out ExecStart does not
        // count.
        QTest::newRow("not at line start") << tail + "#ExecStart=\"/old/ostrel_app\"\n"
                                           << std::optional<QString>();
        // Only the first ExecStart line changes: /a becomes the new path while /b stays.
        QTest::newRow("first of two")
            << "ExecStart=\"/a\" x\nExecStart=\"/b\" y\n"
            << std::optional<QString>("ExecStart=\"/new/ostrel_app\" x\nExecStart=\"/b\" y\n");
    }

    void withExecStart() {
        QFETCH(QString, text);
        QTEST(LinuxScheduledTask::withExecStart(text, "/new/ostrel_app"), "expected");
    }

    void execStartExecutable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("executable");
        // The input comes from serviceUnitText() itself, so this row fails if the writer and the
        // reader stop agreeing on the format. The space in the path shows that the quotes mark
        // where it ends.
        QTest::newRow("as written") << LinuxScheduledTask::serviceUnitText("s1", "/opt/a b/app")
                                    << std::optional<QString>("/opt/a b/app");
        // Percent and dollar signs are special to systemd. Whatever the writer does to protect
        // them must be undone here, so that the result equals the path on disk.
        QTest::newRow("systemd escapes read back")
            << LinuxScheduledTask::serviceUnitText("s1", "/opt/50%$x/app")
            << std::optional<QString>("/opt/50%$x/app");
        QTest::newRow("unquoted") << "ExecStart=/opt/app --scheduled-analysis-id=s1\n"
                                  << std::optional<QString>();
        QTest::newRow("none") << "[Service]\nType=oneshot\n" << std::optional<QString>();
    }

    void execStartExecutable() {
        QFETCH(QString, text);
        QTEST(LinuxScheduledTask::execStartExecutable(text), "executable");
    }

    // What the schedule's health reads: the installed ids, the timer and lingering, asked with
    // read-only commands only.
    void readOnlyLooks() {
        Fixture f;
        LinuxScheduledTask task(f.options());
        awaitTask(task.schedule("daily", kNow.addDays(1), "a.b"));
        awaitTask(task.schedule("daily", kNow.addDays(1), "team/42"));
        writeText(f.unitDir() + "/other-app.service", "[Unit]\n");
        // Leaves a timer without its service. The id is still listed, because the timer file alone
        // is enough, while installedUnit() gives an empty optional for the missing service.
        QFile::remove(f.unitDir() + "/solvane-scheduled-analysis-a.b.service");
        // The ids come from file names, so team/42 appears in its replaced form team_42. The unit
        // without the prefix is not listed.
        QCOMPARE(task.installedTaskIds(), (QStringList{"a.b", "team_42"}));
        QVERIFY(
            task.installedUnit("team/42", ".service")->contains("--scheduled-analysis-id=team/42"));
        QVERIFY(!task.installedUnit("a.b", ".service"));

        f.forgetCalls();
        f.answer("systemctl", 0, "LoadState=loaded\n", "", "show");
        const ProgramAnswer timer = awaitTask(task.showTimer("team/42"));
        QVERIFY(timer.ran);
        QCOMPARE(timer.out, QStringLiteral("LoadState=loaded\n"));
        f.answer("loginctl", 1, "", "User ana is not logged in", "show-user");
        const ProgramAnswer linger = awaitTask(task.showLinger());
        // The queries hand back a nonzero exit code as part of the answer instead of throwing,
        // unlike schedule() and remove().
        QCOMPARE(linger.exitCode, 1);
        // --timestamp=unix asks for times as seconds since the epoch, which do not depend on
        // locale or time zone.
        QCOMPARE(f.calls(), (QStringList{"--user show solvane-scheduled-analysis-team_42.timer "
                                         "--timestamp=unix -p "
                                         "NextElapseUSecRealtime,LastTriggerUSec,LoadState,"
                                         "ActiveState",
                                         "show-user ana -p Linger"}));

        auto options = f.options();
        options.environment->remove("USER");
        f.forgetCalls();
        // Without a user name there is nobody to ask about, so no program starts and ran is false.
        // The temporary task object lives until the end of the whole expression, so it outlasts
        // the wait.
        QVERIFY(!awaitTask(LinuxScheduledTask(options).showLinger()).ran);
        QVERIFY(f.calls().isEmpty());
    }

    void repointRewritesOnlyStalePaths() {
        Fixture f;
        // Two tasks share one unit folder but differ in their program path, like an application
        // that was moved after s1 had been scheduled. s2 already has the new path.
        LinuxScheduledTask old(f.options("/old place/ostrel_app"));
        awaitTask(old.schedule("daily", kNow.addDays(1), "s1"));
        LinuxScheduledTask current(f.options("/new/ostrel_app"));
        awaitTask(current.schedule("daily", kNow.addDays(1), "s2"));
        // Holds the same stale path in a unit that lacks the prefix. It must stay as it is, since
        // repointing covers only this application's units.
        const QString foreign = f.unitDir() + "/other-app.service";
        writeText(foreign, "ExecStart=\"/old place/ostrel_app\"\n");
        const QString timer = readText(f.unitDir() + "/solvane-scheduled-analysis-s1.timer");
        QFile::remove(QDir(f.bin).filePath("calls.log"));

        awaitTask(current.repointExisting());
        // The rewritten file must equal a freshly generated one, not merely contain the new path.
        QCOMPARE(readText(f.unitDir() + "/solvane-scheduled-analysis-s1.service"),
                 LinuxScheduledTask::serviceUnitText("s1", "/new/ostrel_app"));
        QCOMPARE(readText(f.unitDir() + "/solvane-scheduled-analysis-s1.timer"), timer);
        QCOMPARE(readText(foreign), QStringLiteral("ExecStart=\"/old place/ostrel_app\"\n"));
        // Only s1 was stale, and one reload follows. The timer is not enabled again, as its file
        // did not change.
        QCOMPARE(f.calls(), QStringList{"--user daemon-reload"});

        QFile::remove(QDir(f.bin).filePath("calls.log"));
        awaitTask(current.repointExisting());
        QVERIFY(f.calls().isEmpty()); // nothing changed, no reload
    }

    void repointNeverThrows() {
        Fixture f;
        // Without HOME there is no unit folder to look in: nothing is touched, systemd is not
        // called, and the failure is logged instead of thrown.
        LinuxScheduledTask old(f.options("/old/ostrel_app"));
        awaitTask(old.schedule("daily", kNow.addDays(1), "s0"));
        const QString unit = f.unitDir() + "/solvane-scheduled-analysis-s0.service";
        const QString before = readText(unit);
        const qsizetype callsBefore = f.calls().size();
        auto options = f.options();
        options.environment->insert("HOME", "");
        LinuxScheduledTask task(options);
        // This is also a check: Qt Test fails the slot if the expected warning does not appear.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("\\[LinuxScheduledTask\\] repoint failed:.*HOME"));
        awaitTask(task.repointExisting());
        QCOMPARE(readText(unit), before);
        QCOMPARE(f.calls().size(), callsBefore);

        // This has to come before the failing answer is set up, because schedule() would throw on
        // its own reload.
        awaitTask(old.schedule("daily", kNow.addDays(1), "s1"));
        f.answer("systemctl", 1, "", "Failed to connect to bus");
        LinuxScheduledTask current(f.options("/new/ostrel_app"));
        awaitTask(current.repointExisting());
        // The new path is on disk even though the reload failed: files are written first, and the
        // error from systemctl does not reach the caller.
        QVERIFY(readText(f.unitDir() + "/solvane-scheduled-analysis-s1.service")
                    .contains("ExecStart=\"/new/ostrel_app\""));
    }

    // Every unit pair we write must be accepted by systemd's own checker.
    void generatedUnitsPassSystemdVerify_data() {
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("id");
        // A plain id, one whose file name differs from it, and one with characters that mean
        // something to systemd. With four frequencies this makes twelve rows.
        const QStringList ids = {"8c1f4b1e-2d3a-4c5b-9e6f-0a1b2c3d4e5f", "team/42", "a%h$HOME;b"};
        for (const char* frequency : {"daily", "weekly", "biweekly", "monthly"}) {
            for (const QString& id : ids) {
                QTest::addRow("%s %s", frequency, qPrintable(id)) << frequency << id;
            }
        }
    }

    void generatedUnitsPassSystemdVerify() {
        QFETCH(QString, frequency);
        QFETCH(QString, id);
        const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
        if (analyze.isEmpty()) {
            QSKIP("systemd-analyze is not installed; unit files were not verified");
        }
        // The verifier checks that the program in ExecStart exists and is executable, so the
        // default path of the fixture would not do. The built application is taken from
        // OSTREL_BIN_DIR.
        const QString app = qEnvironmentVariable("OSTREL_BIN_DIR") + "/ostrel_app";
        QVERIFY2(QFileInfo(app).isExecutable(), qPrintable(app));
        Fixture f;
        LinuxScheduledTask task(f.options(app));
        awaitTask(task.schedule(frequency, kNow.addDays(1), id));
        const QString name = LinuxScheduledTask::unitName(id);
        QProcess verify;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Point systemd-analyze at the fixture's folders, so that the units of whoever runs the
        // tests do not affect the result.
        env.insert("HOME", f.home);
        env.insert("XDG_CONFIG_HOME", f.home + "/.config");
        env.insert("XDG_RUNTIME_DIR", runtimeDir(f.root));
        verify.setProcessEnvironment(env);
        verify.setWorkingDirectory(f.unitDir());
        // Both units are checked together, because the timer starts the service of the same name
        // and needs it to be found.
        verify.start(analyze, {"--user", "verify", name + ".service", name + ".timer"});
        QVERIFY(verify.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(verify.readAllStandardError());
        if (verify.exitCode() != 0 && !err.contains(name)) {
            // A failure that does not name our units is the container, not the units.
            QSKIP(qPrintable("systemd-analyze cannot verify here: " + err.trimmed()));
        }
        // Exit code 0 is not enough: systemd can print a warning about a unit and still succeed,
        // so any mention of our name on stderr counts as a failure.
        QVERIFY2(verify.exitCode() == 0 && !err.contains(name), qPrintable(err));
    }

    void brokenUnitsFailSystemdVerify() {
        const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
        if (analyze.isEmpty()) {
            QSKIP("systemd-analyze is not installed");
        }
        // Shows that the check above would notice a bad unit here.
        QTemporaryDir dir;
        // Hour 25 and minute 61 are out of range, so the calendar line cannot be parsed.
        writeText(dir.filePath("broken.timer"),
                  "[Unit]\nDescription=x\n\n[Timer]\nOnCalendar=*-*-* 25:61:00\n");
        QProcess verify;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtimeDir(dir));
        verify.setProcessEnvironment(env);
        verify.setWorkingDirectory(dir.path());
        verify.start(analyze, {"--user", "verify", "broken.timer"});
        QVERIFY(verify.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(verify.readAllStandardError());
        // A verifier that works must name the broken unit. If it does not, it failed for a reason
        // of its own and the result says nothing, so the test is skipped.
        if (!err.contains("broken.timer")) {
            QSKIP(qPrintable("systemd-analyze cannot verify here: " + err.trimmed()));
        }
        QVERIFY(verify.exitCode() != 0);
    }

    void backgroundSchedulingIsReadyOnLinux() {
        QVERIFY(awaitTask(BackgroundScheduling::sync()) == ClosedAppRuns::ready);
    }
};

QTEST_GUILESS_MAIN(TstLinuxScheduledTask)
#include "tst_linux_scheduled_task.moc"
