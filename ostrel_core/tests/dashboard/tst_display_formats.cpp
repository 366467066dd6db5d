// Time, duration and id formats of the analysis details.

#include "ostrel_core/utils/display_formats.h"

#include <QTest>

#include <ctime>

using namespace ostrel;
using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// Pins the instant to UTC, so the expected strings do not shift with the process zone set in
// initTestCase().
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// QDateTime stops at milliseconds, so the finer digits are added to a microsecond count since
// 1970: a time ending in 7.123 s with 456 extra ends in 7.123456. The extra may be negative; -1 on
// the epoch itself gives a count of -1. The helper stays outside the class, where the slot named
// microseconds would hide the chrono type.
MicrosecondTime micros(const QDateTime& at, int extraMicroseconds) {
    return MicrosecondTime(microseconds(at.toMSecsSinceEpoch() * 1000 + extraMicroseconds));
}

} // namespace

// QtTest feeds each table built by a _data slot, row by row, to the slot of the same name, where
// QTEST compares the result with the "expected" column. The slots without a table check single
// cases. The process zone set in initTestCase() stays in force for the whole run.
class TestDisplayFormats : public QObject {
    Q_OBJECT

private slots:
    // "Local" is seen to convert only away from UTC.
    void initTestCase() {
        // QtTest runs this slot once, before the tests. tzset() has to follow the assignment,
        // because it makes the C library read TZ again.
        qputenv("TZ", "Asia/Kathmandu");
        tzset();
    }

    void localIso_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("UTC") << utc(2025, 3, 5, 14, 3, 7, 123) << QByteArray("UTC")
                             << "2025-03-05T14:03:07.123";
        QTest::newRow("summer time adds two hours")
            << utc(2025, 7, 1, 10, 0, 0) << QByteArray("Europe/Madrid")
            << "2025-07-01T12:00:00.000";
        QTest::newRow("winter time adds one")
            << utc(2025, 1, 1, 10, 0, 0) << QByteArray("Europe/Madrid")
            << "2025-01-01T11:00:00.000";
        QTest::newRow("west of UTC goes back a day")
            << utc(2025, 1, 1, 2, 30, 0, 7) << QByteArray("America/New_York")
            << "2024-12-31T21:30:00.007";
        // 18:20:59.999 plus 5:45 is 24:05:59.999, so the minutes, the day and the year change
        // together; an offset cut to whole hours would fail here.
        QTest::newRow("quarter-hour offset")
            << utc(2025, 12, 31, 18, 20, 59, 999) << QByteArray("Asia/Kathmandu")
            << "2026-01-01T00:05:59.999";
        QTest::newRow("an offset time converts by its instant")
            << QDateTime(QDate(2025, 3, 5), QTime(9, 0), Qt::OffsetFromUTC, -3 * 3600)
            << QByteArray("UTC") << "2025-03-05T12:00:00.000";
    }
    void localIso() {
        QFETCH(QDateTime, time);
        QFETCH(QByteArray, zone);
        const QTimeZone tz(zone);
        // The formatter takes an invalid zone as the process zone, so an id unknown to the system
        // would otherwise show up as a puzzling Kathmandu time.
        QVERIFY(tz.isValid());
        QTEST(formatLocalIsoDateTime(time, tz), "expected");
    }

    void localIsoDefaultsToTheProcessZone() {
        // Asia/Kathmandu is UTC+05:45.
        QCOMPARE(formatLocalIsoDateTime(utc(2025, 3, 5, 0, 0, 0)),
                 QString("2025-03-05T05:45:00.000"));
        QCOMPARE(formatLocalIsoDateTime(micros(utc(2025, 3, 5, 0, 0, 0), 5)),
                 QString("2025-03-05T05:45:00.000005"));
        // A default-constructed QTimeZone is invalid and has to read the same as leaving the
        // argument out.
        QCOMPARE(formatLocalIsoDateTime(utc(2025, 3, 5, 0, 0, 0), QTimeZone()),
                 QString("2025-03-05T05:45:00.000"));
    }

    void invalidTimeIsEmpty() {
        QCOMPARE(formatLocalIsoDateTime(QDateTime(), QTimeZone::utc()), QString());
    }

    void microseconds_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<int>("extra");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("expected");
        // With no microseconds the fraction keeps three digits, trailing zero included; the rows
        // with a remainder expect six.
        QTest::newRow("none: milliseconds only") << utc(2025, 3, 5, 14, 3, 7, 120) << 0
                                                 << QByteArray("UTC") << "2025-03-05T14:03:07.120";
        QTest::newRow("all six digits") << utc(2025, 3, 5, 14, 3, 7, 123) << 456
                                        << QByteArray("UTC") << "2025-03-05T14:03:07.123456";
        QTest::newRow("leading zeros kept") << utc(2025, 3, 5, 14, 3, 7, 0) << 1
                                            << QByteArray("UTC") << "2025-03-05T14:03:07.000001";
        QTest::newRow("in another zone")
            << utc(2025, 7, 1, 23, 59, 59, 999) << 999 << QByteArray("Europe/Madrid")
            << "2025-07-02T01:59:59.999999";
        // A count of -1 has to round down to millisecond -1 with 999 microseconds left over.
        // Rounding toward zero would give 1970 and a remainder of -1.
        QTest::newRow("before 1970 the digits still count up")
            << utc(1970, 1, 1, 0, 0, 0, 0) << -1 << QByteArray("UTC")
            << "1969-12-31T23:59:59.999999";
    }
    void microseconds() {
        QFETCH(QDateTime, time);
        QFETCH(int, extra);
        QFETCH(QByteArray, zone);
        QTEST(formatLocalIsoDateTime(micros(time, extra), QTimeZone(zone)), "expected");
        // What a reader kept beside a QDateTime reads the same.
        if (extra >= 0) {
            // The -1 row is left out: it is not a remainder within the millisecond held by the
            // QDateTime.
            QTEST(formatLocalIsoDateTime(time, extra, QTimeZone(zone)), "expected");
        }
    }

    void duration_data() {
        QTest::addColumn<qint64>("millis");
        QTest::addColumn<QString>("expected");
        // The cast matches the column type, which QtTest checks when a row is filled.
        QTest::newRow("zero") << qint64(0) << "0s";
        QTest::newRow("59 s") << qint64(59'000) << "59s";
        QTest::newRow("just under a minute truncates") << qint64(59'999) << "59s";
        QTest::newRow("one minute") << qint64(60'000) << "1m 0s";
        QTest::newRow("61 s") << qint64(61'000) << "1m 1s";
        QTest::newRow("no hours: 125 min") << qint64(125 * 60'000) << "125m 0s";
        // 7,559,900 ms is 7,559 whole seconds, which is 125 minutes and 59 seconds; the last 900
        // ms are dropped.
        QTest::newRow("125 min 59.9 s") << qint64(125 * 60'000 + 59'900) << "125m 59s";
        QTest::newRow("negative reads zero") << qint64(-5'000) << "0s";
    }
    void duration() {
        QFETCH(qint64, millis);
        QTEST(formatDuration(milliseconds(millis)), "expected");
    }

    void shortIds_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("shorter") << "abc"
                                 << "abc";
        QTest::newRow("exactly eight") << "12345678"
                                       << "12345678";
        QTest::newRow("nine") << "123456789"
                              << "12345678";
        // The first eight characters of a UUID are its first group, so the cut falls just before
        // the dash.
        QTest::newRow("uuid") << "3f2a9c1e-7b4d-4e8a-9f10-2c3d4e5f6a7b"
                              << "3f2a9c1e";
    }
    void shortIds() {
        QFETCH(QString, id);
        QTEST(shortId(id), "expected");
    }
};

// Runs on QCoreApplication, so no display is needed. The moc include after it is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDisplayFormats)
#include "tst_display_formats.moc"
