/*
 * Turns a schedule into a systemd service and timer pair in the user's unit directory, and drives
 * systemctl and loginctl to load, enable, query and drop it. Static functions build the unit texts
 * and escape the values put into them; the texts are then written to disk, and systemd is told to
 * reload before it is asked to act on them. Helper programs go through runProgram, which reports
 * failure in its answer instead of throwing, so the calling method decides what becomes an
 * exception. The object keeps only its options: what is installed is read back from the unit
 * files.
 */
#include "ostrel_app/services/linux_scheduled_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <QCoro/QCoroProcess>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcScheduledTask, "ostrel.schedules.task")

namespace ostrel {

namespace {

// Used for error reports only. The program that is run comes from m_options.systemctl, so an
// overridden path does not show in the exception.
const QString kSystemctl = QStringLiteral("systemctl");

// schedule() rejects ids holding these characters because the id stands unquoted in ExecStart: "a
// b" would split into two arguments, and a line break would start a new line in the unit file.
bool isUnsafeIdChar(QChar c) {
    return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\\') ||
           c.category() == QChar::Other_Control || c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// systemd expands "%x" specifiers in every setting; "%%" is a literal "%".
QString escapeSpecifiers(QString text) {
    // Works on the by-value copy, so the caller's string stays as it was: "50%" becomes "50%%".
    return text.replace(QLatin1Char('%'), QLatin1String("%%"));
}

// ExecStart also expands "$NAME"; "$$" is a literal "$". The command line that systemd runs
// therefore carries the text exactly as given.
QString escapeCommandWord(const QString& text) {
    // The two replacements touch different characters, so neither disturbs the other: "a$b%c"
    // becomes "a$$b%%c".
    return escapeSpecifiers(text).replace(QLatin1Char('$'), QLatin1String("$$"));
}

// The executable inside ExecStart's double quotes, or none when it cannot be written there.
std::optional<QString> quotableExecutable(const QString& executable) {
    if (executable.isEmpty()) {
        return std::nullopt;
    }
    // Quotes and backslashes are refused, not escaped: the patterns that read the path back stop
    // at the first quote and know no escapes. Spaces are fine inside the quotes.
    for (const QChar c : executable) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() < 0x20 ||
            c.unicode() == 0x7f || c.category() == QChar::Other_Control) {
            return std::nullopt;
        }
    }
    return escapeCommandWord(executable);
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A name with a slash is checked as a path; a bare name is searched in the PATH of env. When that
// PATH is empty, findExecutable falls back to the process's own.
bool programExists(const QString& program, const QProcessEnvironment& env) {
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    const QStringList path =
        env.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return !QStandardPaths::findExecutable(program, path).isEmpty();
}

using ProcessOutcome = ProgramAnswer;

// Never reports a failed run by exception: a missing program, a failed start and a time-out all
// come back with ran false and a reason in failure. The parameters are taken by value because the
// coroutine frame must own them while it is suspended.
QCoro::Task<ProcessOutcome> runProgram(QString program, QStringList arguments,
                                       QProcessEnvironment env, std::chrono::milliseconds limit) {
    ProcessOutcome outcome;
    // QProcess would otherwise wait its whole start time-out for a missing program.
    if (!programExists(program, env)) {
        outcome.failure = QStringLiteral("%1 was not found").arg(program);
        co_return outcome;
    }
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    // A helper that tries to read input gets end-of-file at once instead of waiting for someone to
    // type.
    process->setStandardInputFile(QProcess::nullDevice());
    const bool started = co_await qCoro(*process).start(program, arguments, QIODevice::ReadOnly,
                                                        std::chrono::seconds(10));
    if (!started) {
        outcome.failure = process->errorString();
        co_return outcome;
    }
    // The limit counts from the successful start, so the start's own 10 seconds come on top of it.
    const bool finished = co_await qCoro(*process).waitForFinished(limit);
    if (!finished) {
        // The blocking wait, at most 2 seconds, lets the killed child be reaped before its
        // QProcess is destroyed. Output gathered up to then is dropped.
        process->kill();
        process->waitForFinished(2000);
        outcome.failure = QStringLiteral("%1 did not finish in time").arg(program);
        co_return outcome;
    }
    // ran means the program came to an end, not that it succeeded: a crash gives ran true with
    // exit code -1, and judging a non-zero code is left to the caller.
    outcome.ran = true;
    outcome.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    outcome.out = QString::fromLocal8Bit(process->readAllStandardOutput());
    outcome.err = QString::fromLocal8Bit(process->readAllStandardError());
    co_return outcome;
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves an
// existing unit as it was.
void writeUnit(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        throw ScheduledTaskStateError(
            QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
}

} // namespace

// Bases are initialised before members, so the what() text is built while name and message still
// hold their values; only then are they moved.
ScheduledTaskArgumentError::ScheduledTaskArgumentError(QString name, QString message)
    : std::invalid_argument(QStringLiteral("%1: %2").arg(name, message).toStdString())
    , m_name(std::move(name))
    , m_message(std::move(message)) {}

// toStdString encodes as UTF-8, which is the encoding message() expects when it reads what() back.
ScheduledTaskStateError::ScheduledTaskStateError(const QString& message)
    : std::runtime_error(message.toStdString()) {}

// what() reads like the command followed by the reason, as in "systemctl --user daemon-reload:
// <reason>", while the accessors keep the three parts apart.
ScheduledTaskProcessError::ScheduledTaskProcessError(QString program, QStringList arguments,
                                                     QString message)
    : std::runtime_error(QStringLiteral("%1 %2: %3")
                             .arg(program, arguments.join(QLatin1Char(' ')), message)
                             .toStdString())
    , m_program(std::move(program))
    , m_arguments(std::move(arguments))
    , m_message(std::move(message)) {}

LinuxScheduledTask::LinuxScheduledTask(LinuxScheduledTaskOptions options)
    : m_options(std::move(options)) {}

// Replaces each UTF-16 unit outside ASCII letters, digits, "_", "." and "-" with "_", so the
// length stays the same: "a/b" becomes "a_b". The mapping cannot be undone, but applying it again
// changes nothing, so an id from installedTaskIds() can be passed back to the methods that build
// unit names.
QString LinuxScheduledTask::safeTaskId(const QString& scheduleId) {
    QString safe;
    safe.reserve(scheduleId.size());
    for (const QChar c : scheduleId) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                          (u >= u'0' && u <= u'9') || u == u'_' || u == u'.' || u == u'-';
        safe.append(keep ? c : QLatin1Char('_'));
    }
    return safe;
}

// Carries no suffix; callers append ".service" or ".timer".
QString LinuxScheduledTask::unitName(const QString& scheduleId) {
    return QLatin1String(kUnitPrefix) + safeTaskId(scheduleId);
}

// Does not check the id itself. It relies on schedule() having refused whitespace, quotes,
// backslashes and control characters, since the id goes into ExecStart without quotes.
QString LinuxScheduledTask::serviceUnitText(const QString& scheduleId, const QString& executable) {
    const auto quoted = quotableExecutable(executable);
    if (!quoted) {
        throw ScheduledTaskStateError(
            QStringLiteral("the app's path cannot be written into a unit file"));
    }
    // The unescaped id is the input here, not the safe one, so the app receives exactly the id
    // that was scheduled. Description needs only the "%" escape, whereas the command line needs
    // "$" doubled too. One arg() call with three values fills all places in a single pass, so a
    // "%1" inside a value is not filled in again.
    return QStringLiteral("[Unit]\n"
                          "Description=Ostrel scheduled analysis (%1)\n"
                          "\n"
                          "[Service]\n"
                          "Type=oneshot\n"
                          "ExecStart=\"%2\" --scheduled-analysis-id=%3\n")
        .arg(escapeSpecifiers(scheduleId), *quoted, escapeCommandWord(scheduleId));
}

QString LinuxScheduledTask::timerUnitText(const QString& scheduleId, const QDateTime& runAt,
                                          const QTimeZone& zone) {
    // Only the hour and minute in the given zone survive; date and seconds are dropped. A runAt of
    // 07:30:45 UTC with a zone two hours ahead gives "*-*-* 09:30:00". The offset is the one in
    // force on runAt's date.
    const QTime local = runAt.toTimeZone(zone).time();
    // Persistent=true makes systemd catch up on an elapse missed while the timer was inactive, for
    // instance with the machine switched off. WantedBy is what "enable" acts on.
    return QStringLiteral("[Unit]\n"
                          "Description=Ostrel scheduled analysis timer (%1)\n"
                          "\n"
                          "[Timer]\n"
                          "OnCalendar=*-*-* %2:%3:00\n"
                          "Persistent=true\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=timers.target\n")
        .arg(escapeSpecifiers(scheduleId), twoDigits(local.hour()), twoDigits(local.minute()));
}

// Swaps only the quoted path and keeps the rest of the line, the id argument included. None stands
// for three cases: the new path cannot be quoted, the text has no such line, or the path is
// already the same.
std::optional<QString> LinuxScheduledTask::withExecStart(const QString& unitText,
                                                         const QString& executable) {
    static const QRegularExpression pattern(QStringLiteral("^ExecStart=\"([^\"]*)\""),
                                            QRegularExpression::MultilineOption);
    const auto quoted = quotableExecutable(executable);
    const auto match = pattern.match(unitText);
    // Both sides are in escaped form here. Comparing against the plain path would report a change
    // on each call for a path containing "$" or "%".
    if (!quoted || !match.hasMatch() || match.captured(1) == *quoted) {
        return std::nullopt;
    }
    QString text = unitText;
    // Replacing by position touches the matched line only, even if the same path occurs elsewhere
    // in the text.
    text.replace(match.capturedStart(0), match.capturedLength(0),
                 QStringLiteral("ExecStart=\"%1\"").arg(*quoted));
    return text;
}

std::optional<QString> LinuxScheduledTask::execStartExecutable(const QString& unitText) {
    static const QRegularExpression pattern(QStringLiteral("^ExecStart=\"([^\"]*)\""),
                                            QRegularExpression::MultilineOption);
    const auto match = pattern.match(unitText);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // Undoes escapeCommandWord on a copy of the captured text: "/opt/a$$b%%c" reads back as
    // "/opt/a$b%c".
    QString path = match.captured(1);
    return path.replace(QLatin1String("$$"), QLatin1String("$"))
        .replace(QLatin1String("%%"), QLatin1String("%"));
}

// Creates the directory when it is missing, even for callers that only read. It throws without a
// HOME, and so do the methods that use it, apart from repointExisting(), which logs the error.
QString LinuxScheduledTask::userUnitDirectory() const {
    const QProcessEnvironment env =
        m_options.environment.value_or(QProcessEnvironment::systemEnvironment());
    const QString home = env.value(QStringLiteral("HOME"));
    if (home.isEmpty()) {
        throw ScheduledTaskStateError(
            QStringLiteral("HOME is not set; cannot locate the systemd user unit directory"));
    }
    const QString dir = QDir(home).filePath(QStringLiteral(".config/systemd/user"));
    if (!QDir().mkpath(dir)) {
        throw ScheduledTaskStateError(QStringLiteral("cannot create %1").arg(dir));
    }
    return dir;
}

QString LinuxScheduledTask::executable() const {
    if (!m_options.executable.isEmpty()) {
        return m_options.executable;
    }
    // canonicalFilePath() resolves symlinks but is empty when the file no longer exists, for
    // example after the binary was moved while running; the absolute path then stands in.
    const QFileInfo app(QCoreApplication::applicationFilePath());
    const QString resolved = app.canonicalFilePath();
    return resolved.isEmpty() ? app.absoluteFilePath() : resolved;
}

// Validates, builds both texts, writes both files, then has systemd reload and start the timer.
// The exceptions are stored in the returned task, so a caller sees them when it awaits it.
QCoro::Task<> LinuxScheduledTask::schedule(QString frequency, QDateTime runAt, QString scheduleId) {
    if (scheduleId.isEmpty() || std::any_of(scheduleId.begin(), scheduleId.end(), isUnsafeIdChar)) {
        throw ScheduledTaskArgumentError(
            QStringLiteral("scheduleId"),
            QStringLiteral("must be non-empty without whitespace, quotes, backslashes or "
                           "control characters"));
    }
    // The comparison is between instants, whatever zone each value is in, and a runAt equal to now
    // is accepted.
    const QDateTime now = m_options.now ? m_options.now() : QDateTime::currentDateTimeUtc();
    if (!runAt.isValid() || runAt < now) {
        throw ScheduledTaskArgumentError(QStringLiteral("runAt"),
                                         QStringLiteral("must be in the future"));
    }
    // The frequency is checked but does not reach either unit: the timer elapses daily for all
    // four values.
    static const QStringList frequencies = {QStringLiteral("daily"), QStringLiteral("weekly"),
                                            QStringLiteral("biweekly"), QStringLiteral("monthly")};
    if (!frequencies.contains(frequency)) {
        throw ScheduledTaskArgumentError(QStringLiteral("frequency"),
                                         QStringLiteral("unknown frequency"));
    }
    // Both texts exist before the first write, so a path that cannot be quoted throws while the
    // disk is still unchanged.
    const QString service = serviceUnitText(scheduleId, executable());
    const QString timer =
        timerUnitText(scheduleId, runAt, m_options.timeZone.value_or(QTimeZone::systemTimeZone()));
    const QDir dir(userUnitDirectory());
    const QString name = unitName(scheduleId);
    writeUnit(dir.filePath(name + QStringLiteral(".service")), service);
    writeUnit(dir.filePath(name + QStringLiteral(".timer")), timer);

    // systemd works from its loaded copy of the units. Without the reload, the enable below could
    // miss the new files or act on the previous text.
    const QStringList reload = {QStringLiteral("daemon-reload")};
    co_await runSystemctl(reload);
    // Enabling links the timer for later sessions and --now starts it in this one. Only the timer
    // is named because the service has no [Install] section; the timer starts it.
    const QStringList enable = {QStringLiteral("enable"), QStringLiteral("--now"),
                                name + QStringLiteral(".timer")};
    co_await runSystemctl(enable);
    co_await enableLinger();
}

// Disables the timer first, while its unit file is still there for systemctl to read, then deletes
// both files and reloads. An empty id is ignored, as it would name just the bare prefix.
QCoro::Task<> LinuxScheduledTask::remove(QString scheduleId) {
    if (scheduleId.isEmpty()) {
        co_return;
    }
    const QString name = unitName(scheduleId);
    const QStringList arguments = {QStringLiteral("--user"), QStringLiteral("disable"),
                                   QStringLiteral("--now"), name + QStringLiteral(".timer")};
    // Bypasses runSystemctl because that throws on any non-zero exit, and here some of those exits
    // are acceptable.
    const ProcessOutcome outcome = co_await runProgram(
        m_options.systemctl, arguments,
        m_options.environment.value_or(QProcessEnvironment::systemEnvironment()),
        m_options.processTimeout);
    if (!outcome.ran) {
        // Cutting the list to "--user disable --now" leaves the unit name, and with it the
        // schedule id, out of the error.
        throw ScheduledTaskProcessError(kSystemctl, arguments.mid(0, 3), outcome.failure);
    }
    // Either phrase means systemd has no such timer, so the method goes on and deletes whatever
    // files are left.
    const QString err = outcome.err.toLower();
    if (outcome.exitCode != 0 && !err.contains(QLatin1String("not loaded")) &&
        !err.contains(QLatin1String("no such file"))) {
        throw ScheduledTaskProcessError(kSystemctl, arguments.mid(0, 3), outcome.err.trimmed());
    }
    const QDir dir(userUnitDirectory());
    const QStringList suffixes = {QStringLiteral(".service"), QStringLiteral(".timer")};
    for (const QString& suffix : suffixes) {
        const QString path = dir.filePath(name + suffix);
        // A file that is already gone is skipped, so removing a schedule twice, or one with only
        // half its pair on disk, still succeeds.
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            throw ScheduledTaskStateError(QStringLiteral("cannot remove %1").arg(path));
        }
    }
    // Makes systemd forget the deleted units.
    const QStringList reload = {QStringLiteral("daemon-reload")};
    co_await runSystemctl(reload);
}

QCoro::Task<> LinuxScheduledTask::repointExisting() {
    try {
        const QDir dir(userUnitDirectory());
        const QString current = executable();
        bool changed = false;
        // Only service files are read, because the timers hold no executable path.
        const QStringList names = dir.entryList(
            {QLatin1String(kUnitPrefix) + QStringLiteral("*.service")}, QDir::Files | QDir::Hidden);
        for (const QString& name : names) {
            QFile file(dir.filePath(name));
            // One unreadable unit does not keep the others from being updated.
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QString text = QString::fromUtf8(file.readAll());
            file.close();
            if (const auto updated = withExecStart(text, current)) {
                writeUnit(dir.filePath(name), *updated);
                changed = true;
            }
        }
        // One reload covers all rewritten units, and none is run when each path was already right.
        if (changed) {
            qCInfo(lcScheduledTask) << "[LinuxScheduledTask] units now start" << current;
            const QStringList reload = {QStringLiteral("daemon-reload")};
            co_await runSystemctl(reload);
        }
    } catch (const std::exception& error) {
        // The old units keep their path; the next start tries again.
        qCWarning(lcScheduledTask) << "[LinuxScheduledTask] repoint failed:" << error.what();
    }
}

// Adds --user, so callers pass only the subcommand and its arguments. Returns normally only for
// exit code 0.
QCoro::Task<> LinuxScheduledTask::runSystemctl(QStringList arguments) {
    const QStringList full = QStringList{QStringLiteral("--user")} + arguments;
    const ProcessOutcome outcome = co_await runProgram(
        m_options.systemctl, full,
        m_options.environment.value_or(QProcessEnvironment::systemEnvironment()),
        m_options.processTimeout);
    if (!outcome.ran) {
        throw ScheduledTaskProcessError(kSystemctl, full, outcome.failure);
    }
    if (outcome.exitCode == 0) {
        co_return;
    }
    QStringList parts = {outcome.err.trimmed(), outcome.out.trimmed()};
    // Drops blank streams so that no stray separator appears: "Failed" on stderr and nothing on
    // stdout gives "Failed", not "Failed | ".
    parts.removeAll(QString());
    throw ScheduledTaskProcessError(kSystemctl, full,
                                    parts.isEmpty() ? QStringLiteral("systemd rejected the unit")
                                                    : parts.join(QStringLiteral(" | ")));
}

// USER wins over LOGNAME. The result can be empty, and both callers check for that before running
// loginctl.
QString LinuxScheduledTask::user() const {
    const QProcessEnvironment env =
        m_options.environment.value_or(QProcessEnvironment::systemEnvironment());
    const QString user = env.value(QStringLiteral("USER"));
    return user.isEmpty() ? env.value(QStringLiteral("LOGNAME")) : user;
}

// Passes the answer on unjudged. A timer systemd does not know shows as LoadState=not-found in the
// output, so callers must read the text and not just the exit code.
QCoro::Task<ProgramAnswer> LinuxScheduledTask::showTimer(QString scheduleId) {
    const QStringList arguments = {
        QStringLiteral("--user"),
        QStringLiteral("show"),
        unitName(scheduleId) + QStringLiteral(".timer"),
        QStringLiteral("--timestamp=unix"),
        QStringLiteral("-p"),
        QStringLiteral("NextElapseUSecRealtime,LastTriggerUSec,LoadState,ActiveState")};
    ProgramAnswer answer = co_await runProgram(
        m_options.systemctl, arguments,
        m_options.environment.value_or(QProcessEnvironment::systemEnvironment()),
        m_options.processTimeout);
    co_return answer;
}

QCoro::Task<ProgramAnswer> LinuxScheduledTask::showLinger() {
    const QString name = user();
    if (name.isEmpty()) {
        ProgramAnswer none;
        none.failure = QStringLiteral("no user name in the environment");
        co_return none;
    }
    // No --user here: loginctl asks the system's login manager, not the user's service manager.
    const QStringList arguments = {QStringLiteral("show-user"), name, QStringLiteral("-p"),
                                   QStringLiteral("Linger")};
    ProgramAnswer answer = co_await runProgram(
        m_options.loginctl, arguments,
        m_options.environment.value_or(QProcessEnvironment::systemEnvironment()),
        m_options.processTimeout);
    co_return answer;
}

// A missing file and an unreadable one both give none. The suffix is appended as it is, so it must
// include the dot.
std::optional<QString> LinuxScheduledTask::installedUnit(const QString& scheduleId,
                                                         const QString& suffix) const {
    QFile file(QDir(userUnitDirectory()).filePath(unitName(scheduleId) + suffix));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

QStringList LinuxScheduledTask::installedTaskIds() const {
    const QDir dir(userUnitDirectory());
    const QString prefix = QLatin1String(kUnitPrefix);
    QStringList ids;
    // Looking for both suffixes means a schedule with just one of its two files is still listed.
    const QStringList names =
        dir.entryList({prefix + QStringLiteral("*.service"), prefix + QStringLiteral("*.timer")},
                      QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        // completeBaseName() cuts only the last suffix, so dots in an id survive: the prefix
        // followed by "a.b.timer" gives "a.b".
        const QString id = QFileInfo(name).completeBaseName().mid(prefix.size());
        // A full pair yields its id twice, and a file named with the bare prefix yields an empty
        // one.
        if (!id.isEmpty() && !ids.contains(id)) {
            ids.append(id);
        }
    }
    return ids;
}

QCoro::Task<> LinuxScheduledTask::enableLinger() {
    const QProcessEnvironment env =
        m_options.environment.value_or(QProcessEnvironment::systemEnvironment());
    const QString user = this->user();
    if (user.isEmpty()) {
        co_return;
    }
    // Lets the timers fire while nobody is logged in; without it they still fire in a session.
    const QStringList arguments = {QStringLiteral("enable-linger"), user};
    // A missing loginctl or a refusal only shows in the answer, so schedule() still succeeds
    // without lingering.
    const ProcessOutcome ignored =
        co_await runProgram(m_options.loginctl, arguments, env, m_options.processTimeout);
    Q_UNUSED(ignored);
}

} // namespace ostrel
