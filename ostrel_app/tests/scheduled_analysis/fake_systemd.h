/*
 * Two shell scripts take the place of the programs and talk to the test only through files next to
 * them: answer() writes what a script will print and return, and each call adds to the log that
 * calls() reads. The Fixture constructor puts the scripts in place, then options() points a
 * LinuxScheduledTask at them and at a throwaway home. Answers and log lines stay until they are
 * overwritten or forgotten, so later steps on one fixture still see earlier ones.
 */
#pragma once

// A home directory and fake systemctl/loginctl for LinuxScheduledTask: they record their
// arguments (one line per call in bin/calls.log) and answer with what the test put in
// `<program>.stdout`, `<program>.stderr` and `<program>.exit`, or in
// `<program>.<subcommand>.*` for one subcommand ("show", "disable", "show-user", ...).

#include "ostrel_app/services/linux_scheduled_task.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>

namespace fakesystemd {

// A missing file reads as empty text, so calls() gives an empty list before the first call.
inline QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline bool writeText(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// root must stay the first member: home and bin are built from its path during initialisation.
struct Fixture {
    QTemporaryDir root;
    QString home = root.filePath(QStringLiteral("home"));
    QString bin = root.filePath(QStringLiteral("bin"));

    Fixture() {
        QDir().mkpath(home);
        QDir().mkpath(bin);
        const QStringList programs = {QStringLiteral("systemctl"), QStringLiteral("loginctl")};
        for (const QString& name : programs) {
            // The first argument that does not start with "-" is the subcommand, so "--user show
            // x" gives "show". Its own files are used only if its .exit file exists; otherwise the
            // program-wide ones apply, and with none of them the script prints nothing and exits
            // 0.
            const QString script =
                QStringLiteral("#!/bin/sh\n"
                               "d=$(dirname \"$0\")\n"
                               "printf '%s\\n' \"$*\" >> \"$d/calls.log\"\n"
                               "sub=\n"
                               "for a in \"$@\"; do case \"$a\" in -*) ;; *) sub=$a; break;; "
                               "esac; done\n"
                               "b=\"$d/%1\"\n"
                               "[ -n \"$sub\" ] && [ -f \"$d/%1.$sub.exit\" ] && b=\"$d/%1.$sub\"\n"
                               "[ -f \"$b.stderr\" ] && cat \"$b.stderr\" >&2\n"
                               "[ -f \"$b.stdout\" ] && cat \"$b.stdout\"\n"
                               "exit $(cat \"$b.exit\" 2>/dev/null || echo 0)\n")
                    .arg(name);
            const QString path = QDir(bin).filePath(name);
            writeText(path, script);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
        }
    }

    // How `program` (or only its `subcommand`) answers from now on.
    void answer(const QString& program, int exitCode, const QString& out = {},
                const QString& err = {}, const QString& subcommand = {}) {
        // All three files are rewritten, so no output of an earlier answer is left over.
        const QString base =
            QDir(bin).filePath(subcommand.isEmpty() ? program : program + "." + subcommand);
        writeText(base + ".exit", QString::number(exitCode));
        writeText(base + ".stdout", out);
        writeText(base + ".stderr", err);
    }

    QStringList calls() const {
        return readText(QDir(bin).filePath("calls.log")).split('\n', Qt::SkipEmptyParts);
    }
    void forgetCalls() const { QFile::remove(QDir(bin).filePath("calls.log")); }

    QString unitDir() const { return QDir(home).filePath(".config/systemd/user"); }

    QStringList unitFiles() const { return QDir(unitDir()).entryList(QDir::Files, QDir::Name); }

    ostrel::LinuxScheduledTaskOptions
    options(const QString& executable = "/opt/ostrel/bin/ostrel_app",
            std::function<QDateTime()> now = {}) const {
        QProcessEnvironment env;
        env.insert("HOME", home);
        env.insert("USER", "ana");
        env.insert("PATH", "/usr/bin:/bin");
        ostrel::LinuxScheduledTaskOptions o;
        o.systemctl = QDir(bin).filePath("systemctl");
        o.loginctl = QDir(bin).filePath("loginctl");
        o.executable = executable;
        o.environment = env;
        // A fixed offset keeps results independent of the machine's zone and of daylight saving.
        o.timeZone = QTimeZone(QByteArrayLiteral("UTC+02:00"));
        o.now = std::move(now);
        return o;
    }
};

} // namespace fakesystemd
