#pragma once

// systemd user units that start this app headless for a schedule: one service and one daily
// timer per schedule, installed under ~/.config/systemd/user and driven with `systemctl --user`.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace ostrel {

// A caller passed something that must never reach a unit file (a programming error).
class ScheduledTaskArgumentError : public std::invalid_argument {
public:
    ScheduledTaskArgumentError(QString name, QString message);
    const QString& name() const { return m_name; }
    const QString& message() const { return m_message; }

private:
    QString m_name;
    QString m_message;
};

// The environment cannot host user units (no HOME).
class ScheduledTaskStateError : public std::runtime_error {
public:
    explicit ScheduledTaskStateError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// systemctl (or another helper) did not do what was asked.
class ScheduledTaskProcessError : public std::runtime_error {
public:
    ScheduledTaskProcessError(QString program, QStringList arguments, QString message);
    const QString& program() const { return m_program; }
    const QStringList& arguments() const { return m_arguments; }
    const QString& message() const { return m_message; }

private:
    QString m_program;
    QStringList m_arguments;
    QString m_message;
};

// What a helper program answered.
struct ProgramAnswer {
    bool ran = false; // false: it could not be started or did not finish
    int exitCode = -1;
    QString out;
    QString err;
    QString failure; // why it did not run to the end
};

struct LinuxScheduledTaskOptions {
    // Programs are run directly, never through a shell; tests put recording fakes here.
    QString systemctl = QStringLiteral("systemctl");
    QString loginctl = QStringLiteral("loginctl");
    // Default: the running app, absolute and resolved.
    QString executable;
    // HOME, USER, LOGNAME and PATH are read from here. Default: the process's own.
    std::optional<QProcessEnvironment> environment;
    // The zone the timer's wall-clock time is written in. Default: the machine's.
    std::optional<QTimeZone> timeZone;
    std::function<QDateTime()> now; // default: the current time
    std::chrono::milliseconds processTimeout{60000};
};

class LinuxScheduledTask {
public:
    static constexpr const char* kUnitPrefix = "solvane-scheduled-analysis-";

    explicit LinuxScheduledTask(LinuxScheduledTaskOptions options = {});

    // Installs (or overwrites) the service and timer of a schedule and starts the timer.
    QCoro::Task<> schedule(QString frequency, QDateTime runAt, QString scheduleId);
    // Stops and removes both units; a timer systemd does not know is not an error.
    QCoro::Task<> remove(QString scheduleId);
    // Points every existing unit of this app at the current executable. Never fails.
    QCoro::Task<> repointExisting();

    // Read-only looks at what is installed, through the same programs and directory.
    // `systemctl --user show <unit>.timer` with the timer's next and last elapse, load and
    // active state (timestamps as "@<seconds>"). Never throws.
    QCoro::Task<ProgramAnswer> showTimer(QString scheduleId);
    // `loginctl show-user <user> -p Linger`; not run (ran false) when no user is known.
    QCoro::Task<ProgramAnswer> showLinger();
    // The text of an installed unit file (suffix ".service" or ".timer"), or none.
    std::optional<QString> installedUnit(const QString& scheduleId, const QString& suffix) const;
    // The safe ids (see safeTaskId) of every schedule with a unit file of this app here.
    QStringList installedTaskIds() const;

    // Unit texts and names (pure).
    static QString safeTaskId(const QString& scheduleId);
    static QString unitName(const QString& scheduleId);
    static QString serviceUnitText(const QString& scheduleId, const QString& executable);
    static QString timerUnitText(const QString& scheduleId, const QDateTime& runAt,
                                 const QTimeZone& zone);
    // The text with its ExecStart executable replaced, or none when nothing changes.
    static std::optional<QString> withExecStart(const QString& unitText, const QString& executable);
    // The executable a service unit starts (the quoted path of its first ExecStart line, with
    // systemd's "$$" and "%%" read back), or none.
    static std::optional<QString> execStartExecutable(const QString& unitText);

    QString userUnitDirectory() const;
    QString executable() const;

private:
    QCoro::Task<> runSystemctl(QStringList arguments);
    QCoro::Task<> enableLinger();
    QString user() const;

    LinuxScheduledTaskOptions m_options;
};

} // namespace ostrel
