// The run lock inside one process and across processes. The test binary doubles as the other
// process: "--hold <file>" takes the lock and waits to be killed, "--try <file>" reports whether
// it could take it.

#include "ostrel_app/services/analysis_run_lock.h"
#include "ostrel_core/agent/state_directory.h"
#include "testsupport/await_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

// Runs in the child process and answers the parent through one line on stdout. The lease is a
// local, so the lock stays taken exactly as long as this function does not return.
int helperMain(const QString& mode, const QString& path) {
    AnalysisRunLock lock(path);
    auto lease = lock.tryAcquire();
    if (mode == QLatin1String("--try")) {
        std::printf("%s\n", lease ? "started" : "busyElsewhere");
        return 0;
    }
    if (!lease) {
        std::printf("busyElsewhere\n");
        return 1;
    }
    // Stays 0 in plain "--hold" mode, which then prints "held 0". The test that needs the child
    // checks for a value above 0.
    qint64 grandchild = 0;
    if (mode == QLatin1String("--hold-with-child")) {
        // A long-lived child, as the agent is: it must not keep the lock once we are gone.
        QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("300")}, QString(),
                                &grandchild);
    }
    std::printf("held %lld\n", static_cast<long long>(grandchild));
    // Stdout is a pipe here and so fully buffered. Without the flush the line would sit in the
    // buffer during the endless loop, and Holder::line() would run into its timeout.
    std::fflush(stdout);
    // pause() returns once a signal handler has run, hence the loop. Only a signal that ends the
    // process gets out of it.
    for (;;) {
        ::pause();
    }
}

// Owns one helper process that holds the lock. Starting is asynchronous, so a test has to read
// line() before it may count on the lock being taken.
class Holder {
public:
    explicit Holder(const QString& path, const char* mode = "--hold") {
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments({QLatin1String(mode), path});
        m_process.start();
    }
    ~Holder() {
        // The helper never exits by itself after taking the lock. A failed check returns early
        // from the test function, and this still ends the process.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // The first line the helper wrote.
    QString line() {
        // Waits up to 30 seconds per round. A timeout or an exited helper ends the loop too; the
        // result is then empty and fails the caller's check for "held".
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // SIGKILL cannot be caught, so no destructor releases the lease in the helper. Waiting for the
    // exit matters: the caller tries the lock right afterwards.
    void killHard() {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished();
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

// Probes the lock from a fresh process and blocks until that has exited, so a "started" answer
// leaves nothing held. A helper that fails to start gives an empty string, which matches neither
// answer.
QString runTry(const QString& path) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--try"), path});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// The temporary directory belongs to the one test object, so the test functions share a single
// lock path. Leases and holders are locals for that reason: each function has to leave the lock
// free for the next.
class TestAnalysisRunLock : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void leaseInOneProcess() {
        AnalysisRunLock lock(lockPath());
        auto lease = lock.tryAcquire();
        QVERIFY(lease);
        QVERIFY(lock.isHeld());
        // A second task of the same process is kept out by the flag.
        QVERIFY(!lock.tryAcquire());
        lease->release();
        QVERIFY(lease->isReleased());
        QVERIFY(!lock.isHeld());
        lease->release(); // idempotent
        auto again = lock.tryAcquire();
        QVERIFY(again);
        again.reset(); // dropping the last reference releases too
        QVERIFY(!lock.isHeld());
        // The lease is a temporary here and is dropped at the end of the statement.
        QVERIFY(lock.tryAcquire());
    }

    void lockFileIsOsLocked() {
        // Two lock objects share no flag, so only the OS lock can keep the second out.
        AnalysisRunLock first(lockPath());
        AnalysisRunLock second(lockPath());
        auto lease = first.tryAcquire();
        QVERIFY(lease);
        QVERIFY(!second.tryAcquire());
        // The failed attempt must not leave the second object's own flag set, or its retry below
        // would be refused although the file is free.
        QVERIFY(!second.isHeld());
        lease->release();
        QVERIFY(second.tryAcquire());
    }

    void secondProcessIsBusyElsewhere() {
        Holder holder(lockPath());
        QVERIFY(holder.line().startsWith("held"));
        AnalysisRunLock lock(lockPath());
        QVERIFY(!lock.tryAcquire());
        QVERIFY(!lock.isHeld());

        holder.killHard();
        // The object that was refused before succeeds now, and the probe then checks the opposite
        // direction: this process holds, the other is busy.
        auto lease = lock.tryAcquire();
        QVERIFY(lease);
        QCOMPARE(runTry(lockPath()), QString("busyElsewhere"));
        lease->release();
        QCOMPARE(runTry(lockPath()), QString("started"));
    }

    void killedHolderLeavesNoStaleLock() {
        Holder holder(lockPath(), "--hold-with-child");
        const QString line = holder.line();
        QVERIFY2(line.startsWith("held "), qPrintable(line));
        // "held 4711" gives 4711, and text that is no number gives 0. The check below keeps 0 away
        // from kill(), where it would address our own process group.
        const pid_t grandchild = pid_t(line.section(' ', 1).toLongLong());
        QVERIFY(grandchild > 0);
        QCOMPARE(runTry(lockPath()), QString("busyElsewhere"));

        holder.killHard();
        // The holder's child still runs; the lock went with the holder all the same.
        QCOMPARE(::kill(grandchild, 0), 0);
        AnalysisRunLock lock(lockPath());
        // Kept in a variable rather than verified at once: a failed check returns, and the
        // sleeping child would be left behind.
        const bool acquired = bool(lock.tryAcquire());
        ::kill(grandchild, SIGKILL);
        QVERIFY(acquired);
    }

    void acquireBlockingWaitsForTheOtherProcess() {
        Holder holder(lockPath());
        QVERIFY(holder.line().startsWith("held"));
        int pauses = 0;
        AnalysisRunLock::WaitSettings wait;
        // Replaces the real wait, so no time passes. The first 5 s pause leaves the holder alive,
        // the second kills it, and the next attempt gets the lock: two pauses, yet one log line.
        wait.pause = [&](std::chrono::milliseconds interval) -> QCoro::Task<> {
            if (interval == 5s && ++pauses == 2) {
                holder.killHard(); // the other analysis ends while we wait
            }
            co_return;
        };
        AnalysisRunLock lock(lockPath(), wait);
        QStringList logged;
        auto lease = testsupport::awaitTask(
            lock.acquireBlocking([&](const QString& line) { logged << line; }));
        QVERIFY(lease);
        QCOMPARE(pauses, 2);
        QCOMPARE(logged, QStringList({"lock_wait: another analysis is running"}));
    }

    void acquireBlockingGivesUpAfterSixHours() {
        AnalysisRunLock other(lockPath());
        auto held = other.tryAcquire();
        QVERIFY(held);
        // A fake clock that only the pauses move forward, so six hours go by at once.
        AnalysisRunLock::Clock::time_point now{};
        int pauses = 0;
        AnalysisRunLock::WaitSettings wait;
        wait.now = [&] { return now; };
        wait.pause = [&](std::chrono::milliseconds interval) -> QCoro::Task<> {
            ++pauses;
            now += interval;
            co_return;
        };
        AnalysisRunLock lock(lockPath(), wait);
        int logLines = 0;
        auto lease =
            testsupport::awaitTask(lock.acquireBlocking([&](const QString&) { ++logLines; }));
        QVERIFY(!lease);
        // Six hours are 21600 s; at 5 s per pause that makes 4320 pauses before giving up. The
        // message is still logged only once.
        QCOMPARE(pauses, 21600 / 5);
        QCOMPARE(logLines, 1);
        QVERIFY(!lock.isHeld());
    }

    void acquireBlockingReturnsAtOnceWhenFree() {
        int pauses = 0;
        AnalysisRunLock::WaitSettings wait;
        wait.pause = [&](std::chrono::milliseconds) -> QCoro::Task<> {
            ++pauses;
            co_return;
        };
        AnalysisRunLock lock(lockPath(), wait);
        bool logged = false;
        auto lease =
            testsupport::awaitTask(lock.acquireBlocking([&](const QString&) { logged = true; }));
        QVERIFY(lease);
        // The first attempt comes before any pause or log line.
        QCOMPARE(pauses, 0);
        QVERIFY(!logged);
    }

    void unopenableLockFileIsAnError() {
        AnalysisRunLock lock(m_dir.filePath("missing-dir/scheduled-analysis.lock"));
        // A busy lock gives an empty lease, whereas a file that cannot be opened throws, so
        // callers can tell the two apart.
        QVERIFY_THROWS_EXCEPTION(AnalysisRunLockError, lock.tryAcquire());
        QVERIFY(!lock.isHeld()); // the flag is not left set
        QVERIFY(QDir(m_dir.path()).mkdir("missing-dir"));
        QVERIFY(lock.tryAcquire());
    }

    void stateDirectory_data() {
        // No value means the variable is unset; an empty string means it is set but empty. The
        // names are relative to the temporary directory.
        QTest::addColumn<std::optional<QString>>("userProfile");
        QTest::addColumn<std::optional<QString>>("home");
        QTest::addColumn<QString>("expectedBase");
        QTest::newRow("USERPROFILE first")
            << std::optional<QString>("profile") << std::optional<QString>("home") << "profile";
        QTest::newRow("then HOME")
            << std::optional<QString>() << std::optional<QString>("home") << "home";
        QTest::newRow("empty counts as unset")
            << std::optional<QString>("") << std::optional<QString>("home") << "home";
        QTest::newRow("else the current directory")
            << std::optional<QString>() << std::optional<QString>() << "cwd";
    }
    void stateDirectory() {
        QFETCH(std::optional<QString>, userProfile);
        QFETCH(std::optional<QString>, home);
        QFETCH(QString, expectedBase);
        const QByteArray savedHome = qgetenv("HOME");
        const QString savedCwd = QDir::currentPath();
        QDir(m_dir.path()).mkpath("cwd");
        // Set for every row, so that the fallback to the current directory also lands inside the
        // temporary directory.
        QDir::setCurrent(m_dir.filePath("cwd"));
        setOrUnset("USERPROFILE",
                   userProfile ? std::optional(m_dir.filePath(*userProfile)) : std::nullopt);
        // Joining an empty name to the directory gives the directory's own path, so the truly
        // empty value has to be written separately.
        if (userProfile && userProfile->isEmpty()) {
            qputenv("USERPROFILE", "");
        }
        setOrUnset("HOME", home ? std::optional(m_dir.filePath(*home)) : std::nullopt);

        const QString dir = scheduledAnalysisStateDirectory();

        // Restored before the first check, since a failing one returns and would leave the changed
        // environment to later tests.
        qunsetenv("USERPROFILE");
        qputenv("HOME", savedHome);
        QDir::setCurrent(savedCwd);
        QCOMPARE(QDir::cleanPath(dir), QDir::cleanPath(m_dir.filePath(expectedBase + "/.ostrel")));
        QVERIFY(QFileInfo(dir).isDir()); // created with its parents
        const QString lockFile = QDir(dir).filePath("scheduled-analysis.lock");
        QVERIFY(lockFile.endsWith(".ostrel/scheduled-analysis.lock"));
    }

private:
    QString lockPath() const { return m_dir.filePath("scheduled-analysis.lock"); }
    static void setOrUnset(const char* name, const std::optional<QString>& value) {
        if (value) {
            qputenv(name, QFile::encodeName(*value));
        } else {
            qunsetenv(name);
        }
    }

    QTemporaryDir m_dir;
};

// Only the three exact modes with a path start the helper; other arguments go on to the test
// runner.
int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]).starts_with("--")) {
        const QString mode = QString::fromLocal8Bit(argv[1]);
        if (mode == "--hold" || mode == "--hold-with-child" || mode == "--try") {
            QCoreApplication app(argc, argv);
            return helperMain(mode, QString::fromLocal8Bit(argv[2]));
        }
    }
    // Must exist before the tests run: Holder and runTry() ask it for the path of this binary.
    QCoreApplication app(argc, argv);
    TestAnalysisRunLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_analysis_run_lock.moc"
