#include "ostrel_app/app_entry.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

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
        QTest::newRow("blank first ends the search")
            << QStringList{"--scheduled-analysis-id=", "--scheduled-analysis-id=8"} << QString();
        QTest::newRow("prefix must lead") << QStringList{"x--scheduled-analysis-id=9"} << QString();
    }

    void scheduledAnalysisId() {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const auto id = ostrel::scheduledAnalysisId(args);
        QCOMPARE(id.has_value(), !expected.isNull());
        if (id) {
            QCOMPARE(*id, expected);
        }
    }

    // The headless switch must never need a display: with none, it still exits 0 at once.
    void headlessRunNeedsNoDisplay() {
        const QString app = qEnvironmentVariable("OSTREL_BIN_DIR") + "/ostrel_app";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("HOME", QDir::tempPath() + "/ostrel-entry-home");
        p.setProcessEnvironment(env);
        p.start(app, {"--scheduled-analysis-id=42"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TstAppEntry)
#include "tst_app_entry.moc"
