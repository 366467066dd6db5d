/*
 * Runs NdjsonFileSink against temporary directories and checks file naming, buffering, size limit,
 * rollover, pruning and error reporting. Each sink gets a fixed clock and process id, so exact
 * file names can be expected and reopening always lands in the same second. Lines are buffered
 * first, so the tests wait for flush() or rotate() before they look at the results on disk. Each
 * directory is declared before its sinks and therefore outlives them.
 */
#include "ostrel_core/telemetry/sink.h"

#include <testsupport/await_task.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrel;

namespace {

// Owner, group and other bits; the "user" bits repeat the owner ones for the current user.
constexpr int kOwnerGroupOther = 0x7077;

// Appears in the file names as 20260102-030405.
const QDateTime kNow(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);

// The clock is a function that returns the same moment on each call, so a reopened file can differ
// from the last one only by its number.
NdjsonFileNaming pinned(qint64 pid = 4242) {
    return {[] { return kNow; }, pid};
}

// The marker text keeps a file that cannot be opened from passing for an empty one.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// QVERIFY returns from this function only, which is why it is void; the caller carries on after a
// failure. The default data is not empty, which matters because the sink treats empty files
// differently.
void touch(const QString& path, const QByteArray& data = "x\n") {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Sorted by name so that a whole directory can be compared with one list.
QStringList listing(const QString& dir) {
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TstNdjsonFileSink : public QObject {
    Q_OBJECT

private slots:
    // Limits below 65536 are raised to it, with 65535 as the nearest case; larger ones are used as
    // given.
    void sizeLimit_data() {
        QTest::addColumn<qint64>("given");
        QTest::addColumn<qint64>("used");
        QTest::newRow("too small") << qint64(1000) << qint64(65536);
        QTest::newRow("65535") << qint64(65535) << qint64(65536);
        QTest::newRow("app value") << qint64(8388608) << qint64(8388608);
    }
    void sizeLimit() {
        QFETCH(qint64, given);
        QFETCH(qint64, used);
        QTemporaryDir dir;
        NdjsonFileSink sink(
            5, dir.path(), given, [] {}, pinned());
        QCOMPARE(sink.maxBytes(), used);
    }

    // Two processes that start in the same second get separate files because the process id is
    // part of the name.
    void fileNamesCarryTimeAndProcess() {
        QTemporaryDir dir;
        int errors = 0;
        NdjsonFileSink first(
            5, dir.path(), 0, [&errors] { ++errors; }, pinned(4242));
        NdjsonFileSink second(
            5, dir.path(), 0, [&errors] { ++errors; }, pinned(77));
        QCOMPARE(first.currentFile(), dir.filePath("app-20260102-030405-4242.ndjson"));
        QCOMPARE(second.currentFile(), dir.filePath("app-20260102-030405-77.ndjson"));

        // Reopening in the same second: the first path was used by this sink, even though the
        // file is still empty.
        testsupport::awaitTask(first.rotate());
        // The file without a number counts as the first, so numbering starts at 002.
        QCOMPARE(first.currentFile(), dir.filePath("app-20260102-030405-4242-002.ndjson"));
        testsupport::awaitTask(first.rotate());
        QCOMPARE(first.currentFile(), dir.filePath("app-20260102-030405-4242-003.ndjson"));
        QCOMPARE(errors, 0);
    }

    void existingFiles() {
        QTemporaryDir dir;
        // An empty file left under the wanted name is taken over by a new sink.
        touch(dir.filePath("app-20260102-030405-4242.ndjson"), QByteArray());
        NdjsonFileSink reused(
            5, dir.path(), 0, [] {}, pinned(4242));
        QCOMPARE(reused.currentFile(), dir.filePath("app-20260102-030405-4242.ndjson"));

        // This one has content, so the sink leaves it alone and moves on to 002.
        touch(dir.filePath("app-20260102-030405-9.ndjson"), "{}\n");
        NdjsonFileSink skipped(
            5, dir.path(), 0, [] {}, pinned(9));
        QCOMPARE(skipped.currentFile(), dir.filePath("app-20260102-030405-9-002.ndjson"));
    }

    void directoryAndFilesAreOwnerOnly() {
        QTemporaryDir root;
        // None of these nested directories exists yet; the sink has to create them.
        const QString logs = root.filePath("home/.ostrel/logs");
        NdjsonFileSink sink(
            5, logs, 0, [] {}, pinned());
        QVERIFY(sink.currentFile());
        // The mask drops the duplicate user bits, so an exact match proves that group and others
        // have no access. The directory needs the execute bit to be entered, the file does not.
        QCOMPARE(QFileInfo(logs).permissions() & kOwnerGroupOther,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(QFileInfo(*sink.currentFile()).permissions() & kOwnerGroupOther,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void flushesAt64BufferedLines() {
        QTemporaryDir dir;
        NdjsonFileSink sink(
            5, dir.path(), 0, [] {}, pinned());
        QByteArray expected;
        for (int i = 0; i < 63; ++i) {
            const QString line = QStringLiteral("{\"seq\":%1}").arg(i + 1);
            sink.write(line);
            expected += line.toUtf8() + '\n';
        }
        // After 63 lines the file exists but is still empty.
        QCOMPARE(contents(*sink.currentFile()), QByteArray());
        // The 64th line writes out the whole buffer within write() itself: the contents are
        // checked with no wait in between.
        sink.write("{\"seq\":64}");
        expected += "{\"seq\":64}\n";
        QCOMPARE(contents(*sink.currentFile()), expected);

        sink.write("{\"seq\":65}");
        testsupport::awaitTask(sink.flush());
        QVERIFY(contents(*sink.currentFile()).endsWith("{\"seq\":64}\n{\"seq\":65}\n"));
    }

    // The size counts UTF-16 code units: 40000 "é" are 80000 bytes on disk but 40001 towards
    // the 65536 limit, so no rollover yet.
    void sizeCountsCharactersNotBytes() {
        QTemporaryDir dir;
        NdjsonFileSink sink(
            5, dir.path(), 0, [] {}, pinned());
        const QString first = *sink.currentFile();
        sink.write(QString(40000, QChar(0xE9)));
        testsupport::awaitTask(sink.flush());
        // 40000 characters plus the newline.
        QCOMPARE(sink.currentSize(), 40001);
        QCOMPARE(sink.currentFile(), first);
        QCOMPARE(QFileInfo(first).size(), 80001);

        // With its newline this line adds 25535, and 40001 + 25535 = 65536, so reaching the limit
        // is enough to roll over.
        sink.write(QString(25534, QLatin1Char('a'))); // reaches exactly 65536
        testsupport::awaitTask(sink.flush());
        QCOMPARE(sink.currentFile(), dir.filePath("app-20260102-030405-4242-002.ndjson"));
        QCOMPARE(sink.currentSize(), 0);
        // The rollover comes after the write, so the line that reached the limit is still in the
        // first file.
        QCOMPARE(QFileInfo(first).size(), 80001 + 25535);
    }

    // The key gives an un-numbered file the number 001. Compared by plain name it would come after
    // 002, because a dot sorts behind a hyphen.
    void sortKeys_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("un-numbered") << "app-20260102-030405-42.ndjson"
                                     << "app-20260102-030405-42-001";
        QTest::newRow("numbered") << "app-20260102-030405-42-002.ndjson"
                                  << "app-20260102-030405-42-002";
        QTest::newRow("four digits") << "app-20260102-030405-42-1000.ndjson"
                                     << "app-20260102-030405-42-1000";
        // A name without time or process id still gets a key, so sorting does not depend on the
        // full pattern.
        QTest::newRow("odd name") << "app-x.ndjson"
                                  << "app-x-001";
    }
    void sortKeys() {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(NdjsonFileSink::sortKey(name), key);
    }

    // Rollover keeps the newest files by sort key plus the current one, and removes the
    // markers of files that are gone.
    void rolloverPrunesOldFilesAndTheirMarkers() {
        QTemporaryDir dir;
        // Creates four old files, with times 000001 to 000004.
        for (int i = 1; i <= 4; ++i) {
            touch(dir.filePath(QStringLiteral("app-20250101-00000%1-7.ndjson").arg(i)));
        }
        // One marker belongs to a file that will be pruned, one to a file that stays, and one has
        // no file.
        touch(dir.filePath("app-20250101-000001-7.ndjson.uploaded"), QByteArray());
        touch(dir.filePath("app-20250101-000004-7.ndjson.uploaded"), QByteArray());
        touch(dir.filePath("app-20240101-000000-7.ndjson.uploaded"), QByteArray()); // orphan
        // Files that do not follow the log naming must survive the pruning.
        touch(dir.filePath("notes.txt"));
        touch(dir.filePath("telemetry_salt"));

        int errors = 0;
        // The first argument is the number of log files to keep, the current one included.
        NdjsonFileSink sink(
            3, dir.path(), 0, [&errors] { ++errors; }, pinned());
        // 70000 characters exceed the limit in one line and force a single rollover.
        sink.write(QString(70000, QLatin1Char('a')));
        // Waiting for the flush also covers the rollover and the pruning.
        testsupport::awaitTask(sink.flush());

        // Newest first: ...-4242-002 (current), ...-4242 (sorts as -001), 000004; the rest go.
        QCOMPARE(
            listing(dir.path()),
            (QStringList{"app-20250101-000004-7.ndjson", "app-20250101-000004-7.ndjson.uploaded",
                         "app-20260102-030405-4242-002.ndjson", "app-20260102-030405-4242.ndjson",
                         "notes.txt", "telemetry_salt"}));
        QCOMPARE(errors, 0);
    }

    void failuresGoToTheCallback() {
        QTemporaryDir dir;
        // A regular file where a parent directory is needed makes it impossible to create the log
        // directory.
        touch(dir.filePath("blocker"));
        int errors = 0;
        NdjsonFileSink sink(
            5, dir.filePath("blocker/logs"), 0, [&errors] { ++errors; }, pinned());
        // The constructor reports the failure through the callback and leaves the sink usable, but
        // without a file.
        QCOMPARE(errors, 1);
        QCOMPARE(sink.currentFile(), std::nullopt);

        sink.write("{}");
        testsupport::awaitTask(sink.flush());
        QCOMPARE(errors, 2); // the line is dropped
        testsupport::awaitTask(sink.flush());
        QCOMPARE(errors, 2); // nothing buffered, nothing to report
        testsupport::awaitTask(sink.rotate());
        QCOMPARE(errors, 2); // no file: rotate does nothing
        QCOMPARE(sink.currentFile(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TstNdjsonFileSink)
#include "tst_ndjson_file_sink.moc"
