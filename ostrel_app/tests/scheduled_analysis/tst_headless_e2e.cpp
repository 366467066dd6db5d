// The real app binary started the way a systemd timer starts it, against the stand-in service on
// the build's own service address, a real keyring (tools/with-keyring.sh) and the reference agent.

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/safe_secure_storage.h"
#include "ostrel_app/features/auth/auth_api.h"
#include "ostrel_app/features/auth/auth_storage.h"
#include "ostrel_app/features/scheduled_analysis/scheduled_analysis_api.h"
#include "ostrel_app/services/scheduled_analysis_runner.h"

#include "testsupport/await_task.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace ostrel;
using testsupport::awaitTask;

namespace {

// The address the dev build was configured with (OSTREL_API_BASE_URL).
const QString kBase = QStringLiteral("http://127.0.0.1:48620/api/v1");

// A missing, unreadable or malformed file gives an empty object, so the checks that look up keys
// in it fail instead of crashing.
QJsonObject readJson(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

} // namespace

class TstHeadlessE2e : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    QProcess m_service;

    // Starts the stand-in on the build's port; another run of it may still hold the port.
    bool startService(bool reset) {
        const QString program = qEnvironmentVariable("OSTREL_BIN_DIR") + "/ostrel_standin";
        QStringList args = {"--port", "48620", "--data", m_data.path()};
        if (reset) {
            args << "--reset";
        }
        // A program that cannot be started ends the loop at once, since trying again would not
        // help. One that starts but does not report the expected address within 15 seconds is
        // killed and tried again after a 2 second pause, up to 30 times, which gives another
        // holder of the port time to leave.
        for (int attempt = 0; attempt < 30; ++attempt) {
            m_service.start(program, args);
            if (!m_service.waitForStarted(10000)) {
                return false;
            }
            if (m_service.waitForReadyRead(15000) &&
                m_service.readLine().startsWith("listening on http://127.0.0.1:48620")) {
                return true;
            }
            m_service.kill();
            m_service.waitForFinished(5000);
            QTest::qWait(2000);
        }
        return false;
    }

    void stopService() {
        // Waiting for the end matters as much as asking for it: the state file is edited and the
        // port taken again right after this. Without a running process both calls do nothing, so
        // the cleanup also works after a skip.
        m_service.terminate();
        m_service.waitForFinished(10000);
    }

private slots:
    void cleanupTestCase() { stopService(); }

    void dueScheduleRunsHeadless() {
        // Checked before anything is started, because the test writes into whatever keyring the
        // session bus offers.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            QSKIP("needs the private keyring session of tools/with-keyring.sh");
        }
        QVERIFY2(startService(true), "the stand-in could not listen on 127.0.0.1:48620");
        // The schedule and the token are made for the host name, and the run log is expected to
        // show the agent reporting that same name.
        const QString deviceId = QSysInfo::machineHostName();

        // The window's part: signed in, a scope token provisioned, a daily schedule here.
        AuthApi auth(QStringLiteral("en"), kBase);
        const LoginResponse session =
            awaitTask(auth.signIn("ana.demo@ostrel.test", "Ostrel-demo1"));
        auto client = std::make_shared<ApiClient>(
            ApiClientOptions{.accessToken = session.tokens.accessToken, .baseUrl = kBase});
        // The access token serves only this preparation; what the app gets is the scope token, by
        // way of the keyring.
        const IssuedScopeToken scope = awaitTask(ScopedTokenApi(client).create());
        ScheduledAnalysisApi schedules(client, [] { return std::optional<QString>("UTC"); });
        // The time of day has no influence here, because the next run is overwritten below.
        const ScheduleChoice daily{ScanFrequency::daily, QTime(4, 30), std::nullopt};
        const ScheduledAnalysisItem schedule = awaitTask(schedules.create(deviceId, daily));

        // The schedule's time has come: moved into the past in the service's own state.
        stopService();
        const QString statePath = m_data.filePath("state.json");
        QJsonObject state = readJson(statePath);
        QJsonArray list = state.value("schedules").toArray();
        for (auto it = list.begin(); it != list.end(); ++it) {
            // toObject() gives a copy, so the changed entry has to be put back into the list, and
            // the list back into the state.
            QJsonObject entry = it->toObject();
            if (entry.value("id").toString() == schedule.id) {
                // Five minutes ago: at 12:00:00 the schedule was due at 11:55:00.
                entry.insert("nextRunAt", QDateTime::currentDateTimeUtc().addSecs(-300).toString(
                                              Qt::ISODateWithMs));
                *it = entry;
            }
        }
        state.insert("schedules", list);
        {
            // The inner block closes the file, and so flushes it, before the service starts and
            // reads it.
            QFile file(statePath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(state).toJson());
        }
        // Started without the reset, which would throw away the edited schedule.
        QVERIFY(startService(false));

        // The device token where the app keeps it: the keyring under the app's service name.
        QSettings preferences(QSettings::IniFormat, QSettings::UserScope, "ostrel", "ostrel");
        auto keyring = std::make_shared<KeychainSecureStore>("ostrel");
        // A throwaway write shows up an unusable keyring here with its own details, rather than
        // later as a run that finds no token.
        const SecureStoreResult probe = awaitTask(keyring->write("e2e.probe", "x"));
        QVERIFY2(probe.status == SecureStoreResult::Status::Ok,
                 qPrintable("keyring unavailable: " + probe.details));
        DeviceTokenStore store(std::make_shared<SafeSecureStorage>(keyring, &preferences));
        awaitTask(store.save(DeviceToken{scope.token, session.user.id, deviceId, scope.expiresAt}));

        QProcess app;
        // Both output channels are merged so that one read covers them, for the failure message
        // and for the token check.
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(qEnvironmentVariable("OSTREL_BIN_DIR") + "/ostrel_app",
                  {"--scheduled-analysis-id=" + schedule.id});
        QVERIFY(app.waitForFinished(240000));
        const QByteArray console = app.readAll();
        // The exit code means something only after a normal exit, so the status is compared first.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);

        // The app inherits this process's environment, so both resolve the same home directory.
        QFile logFile(scheduledRunLogPath(QDir::homePath() + "/.ostrel", schedule.id));
        QVERIFY2(logFile.open(QIODevice::ReadOnly), console.constData());
        const QByteArray logText = logFile.readAll();
        QStringList messages;
        for (const QByteArray& line : logText.split('\n')) {
            if (!line.isEmpty()) {
                // Drops everything up to the first space, which is the time stamp: "<stamp>
                // agent_ready device=pc" becomes "agent_ready device=pc".
                messages << QString::fromUtf8(line).section(' ', 1);
            }
        }
        const QStringList expected = {"started",
                                      "agent_ready device=" + deviceId,
                                      "request GET /scheduled-analysis",
                                      "schedules_listed total=1",
                                      "analysis_started device=" + deviceId +
                                          " schedule=" + schedule.id,
                                      "analysis_completed schedule=" + schedule.id};
        QStringList seen = messages;
        // The refresh line carries an expiry that differs from run to run, so it is left out here;
        // that a refresh took place is checked at the end through the stored token.
        seen.removeIf([](const QString& m) { return m.startsWith("device_token_refreshed"); });
        QVERIFY2(seen == expected, logText.constData());
        // The token is a credential and must not appear in the log or on the console.
        QVERIFY(!logText.contains(scope.token.toUtf8()));
        QVERIFY(!console.contains(scope.token.toUtf8()));

        // The service saw the run: an automatic analysis of this device, validating, and the
        // schedule marked executed with its next run moved into the future.
        const QJsonObject after = readJson(statePath);
        bool validating = false;
        for (const auto& entry : after.value("analyses").toArray()) {
            const QJsonObject analysis = entry.toObject();
            // The three conditions have to hold for one and the same analysis, not spread over
            // several.
            validating |= analysis.value("type").toString() == "automatic" &&
                          analysis.value("status").toString() == "validating" &&
                          analysis.value("deviceId").toString() == deviceId;
        }
        QVERIFY(validating);
        for (const auto& entry : after.value("schedules").toArray()) {
            if (entry.toObject().value("id").toString() == schedule.id) {
                QVERIFY(entry.toObject().value("lastExecutedAt").isString());
                // The next run was set five minutes into the past above, so a future time shows
                // that the service moved it.
                QVERIFY(QDateTime::fromString(entry.toObject().value("nextRunAt").toString(),
                                              Qt::ISODateWithMs) > QDateTime::currentDateTimeUtc());
            }
        }
        // The refreshed token is what the keyring holds now.
        const auto stored = awaitTask(store.read());
        // Read through this process's store, but written by the app process, so the change went
        // through the keyring itself.
        QVERIFY(stored && stored->scopeToken != scope.token);
    }
};

// Runs on a core application, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstHeadlessE2e)
#include "tst_headless_e2e.moc"
