/*
 * Tests how the application process starts and ends. The first test reads the scheduled analysis
 * id from argument lists. The second runs a start-up inside a real event loop and compares the
 * loop's exit status and the telemetry written meanwhile. The last launches the built application
 * as a child process with no display in its environment. They share no state except the global
 * telemetry recorder, which the start-up test replaces for each data row.
 */
#include "ostrel_app/app_entry.h"
#include "ostrel_core/telemetry/recorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace {

// Keeps the written lines in memory so that a test can parse them once the loop has ended. Nothing
// is buffered, so flush() completes at once.
class MemorySink : public ostrel::TelemetrySink {
public:
    void write(const QString& line) override { lines.append(line); }
    QCoro::Task<> flush() override { co_return; }
    QStringList lines;
};

} // namespace

class TstAppEntry : public QObject {
    Q_OBJECT

private slots:
    void scheduledAnalysisId_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected"); // null: interactive

        QTest::newRow("no arguments") << QStringList{} << QString();
        QTest::newRow("unrelated arguments") << QStringList{"--verbose", "x"} << QString();
        QTest::newRow("blank id") << QStringList{"--scheduled-analysis-id="} << QString();
        QTest::newRow("spaces only") << QStringList{"--scheduled-analysis-id=   "} << QString();
        QTest::newRow("trimmed") << QStringList{"--scheduled-analysis-id= 42 "} << QString("42");
        QTest::newRow("first one wins")
            << QStringList{"-x", "--scheduled-analysis-id=7", "--scheduled-analysis-id=8"}
            << QString("7");
        // The first argument with the prefix decides, even when its id is blank; the valid 8 after
        // it is not looked at.
        QTest::newRow("blank first ends the search")
            << QStringList{"--scheduled-analysis-id=", "--scheduled-analysis-id=8"} << QString();
        QTest::newRow("prefix must lead") << QStringList{"x--scheduled-analysis-id=9"} << QString();
    }

    void scheduledAnalysisId() {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const auto id = ostrel::scheduledAnalysisId(args);
        // A null text marks the rows that expect no id, so an id is required exactly when the
        // expected text is not null.
        QCOMPARE(id.has_value(), !expected.isNull());
        if (id) {
            QCOMPARE(*id, expected);
        }
    }

    // A start-up that fails must not leave a process running with no window: it is reported
    // as fatal and the loop ends with status 1.
    void failedStartUpEndsTheProcess_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("status");
        QTest::newRow("fails") << true << 1;
        QTest::newRow("succeeds") << false << 0;
    }
    void failedStartUpEndsTheProcess() {
        QFETCH(bool, fails);
        QFETCH(int, status);
        auto sink = std::make_shared<MemorySink>();
        auto recorder = std::make_shared<ostrel::TelemetryRecorder>();
        recorder->addSink(sink);
        // The recorder is global and has to be in place before the loop runs, so that a failure
        // reported by the start-up reaches this sink.
        ostrel::TelemetryRecorder::setInstance(recorder);

        // The zero timer puts the start-up inside exec(). An exit requested before the loop runs
        // would have no effect, and the test would then see the status of the other timer.
        QTimer::singleShot(0, [fails] {
            auto running = ostrel::runStartUp([fails]() -> QCoro::Task<> {
                if (fails) {
                    throw std::runtime_error("no window");
                }
                co_return;
            });
            Q_UNUSED(running);
        });
        // A start-up that went well leaves the app running: this test then ends the loop.
        QTimer running;
        // In the failing case the loop has already ended with 1 before these 300 ms are over, and
        // the timer is destroyed with the function.
        running.setSingleShot(true);
        connect(&running, &QTimer::timeout, [] { QCoreApplication::exit(0); });
        running.start(300);
        QCOMPARE(QCoreApplication::exec(), status);

        QList<nlohmann::ordered_json> reports;
        for (const QString& line : sink->lines) {
            // Each line is one JSON event. Only uncaught errors are kept, so other events don't
            // disturb the count.
            const auto event = nlohmann::ordered_json::parse(line.toStdString());
            if (event["name"] == "app.error.uncaught") {
                reports.append(event);
            }
        }
        QCOMPARE(reports.size(), fails ? 1 : 0);
        if (fails) {
            const auto& attributes = reports[0]["attributes"];
            QVERIFY(attributes["fatal"] == true);
            QVERIFY(attributes["source"] == "zone");
            QVERIFY(attributes["error_type"] == "runtime_error");
        }
    }

    // The headless switch must never need a display: with none, it still exits 0 at once.
    void headlessRunNeedsNoDisplay() {
        // OSTREL_BIN_DIR has to name the directory that holds the built application.
        const QString app = qEnvironmentVariable("OSTREL_BIN_DIR") + "/ostrel_app";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too, since an inherited value such as "offscreen" would hide a need
        // for a display.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        // A home of its own keeps the child away from the user's files.
        env.insert("HOME", QDir::tempPath() + "/ostrel-entry-home");
        p.setProcessEnvironment(env);
        p.start(app, {"--scheduled-analysis-id=42"});
        QVERIFY(p.waitForFinished(60000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TstAppEntry)
#include "tst_app_entry.moc"
