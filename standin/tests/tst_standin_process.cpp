// The ostrel_standin executable: picks a free port and says which, keeps its state across
// restarts, restores the demo data on --reset and refuses a state file it cannot read.

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the real executable as a child process and checks it from outside, by exit code, error
// output, files on disk and HTTP replies. The helper class starts the program, learns the chosen
// port from its standard output and sends requests to it, ending the process when it goes out of
// scope. The tests use those scopes to stage restarts on one data directory. The two start-up
// failures use a bare QProcess instead, since there the program is expected to exit by itself.
QString binary() {
    return qEnvironmentVariable("OSTREL_BIN_DIR") + "/ostrel_standin";
}

// Ties one server process to a C++ scope. The constructor blocks until the port is known or the
// start has failed, and a failure shows only as port() being 0, so a test should check that first.
class Running {
public:
    explicit Running(const QStringList& args) {
        m_process.setProgram(binary());
        // Port 0 asks the system for any free port, so runs do not collide on a fixed number; the
        // caller's arguments follow it.
        m_process.setArguments(QStringList{"--port", "0"} + args);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            return;
        }
        // Ends when the port has been found, when the process has exited, or when 10 seconds pass
        // without new output.
        while (m_port == 0 && m_process.state() == QProcess::Running &&
               m_process.waitForReadyRead(10000)) {
            // Output is collected across reads because a pipe can deliver the announcement in
            // pieces, and the pattern is matched against everything so far.
            m_output += m_process.readAllStandardOutput();
            const auto m = QRegularExpression("listening on http://127.0.0.1:(\\d+)")
                               .match(QString::fromUtf8(m_output));
            if (m.hasMatch()) {
                m_port = m.captured(1).toInt();
            }
        }
    }
    // Waits up to 10 seconds for the exit, so that the next instance on the same data directory
    // does not start while this one is still shutting down.
    ~Running() {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }
    int port() const { return m_port; }

    int login(const QString& password) {
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/auth/login").arg(m_port)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const QByteArray body =
            QJsonDocument(QJsonObject{{"email", "ana.demo@ostrel.test"}, {"password", password}})
                .toJson();
        return exchange(request, "POST", body);
    }
    int put(const QString& path, const QByteArray& body, const QString& token) {
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        return exchange(request, "PUT", body);
    }
    QByteArray lastBody;

private:
    // Makes the asynchronous request look synchronous by running a local event loop until the
    // reply finishes. The body goes to lastBody, replacing the previous one. Without an HTTP
    // answer the status attribute is missing and the result is 0.
    int exchange(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body) {
        QNetworkReply* reply = m_nam.sendCustomRequest(request, verb, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        lastBody = reply->readAll();
        // deleteLater only schedules the deletion for a later event loop pass, so reading the
        // status on the next line still works.
        reply->deleteLater();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
    QNetworkAccessManager m_nam;
};

} // namespace

class StandinProcessTest : public QObject {
    Q_OBJECT

private slots:
    void stateSurvivesRestartsAndResetRestoresTheSeed() {
        // Outlives all three blocks below, so each process finds the files that the one before it
        // left behind.
        QTemporaryDir data;
        {
            Running first({"--data", data.path()});
            QVERIFY(first.port() > 0);
            QCOMPARE(first.login("Ostrel-demo1"), 200);
            // Has to be read before put(), which overwrites lastBody with its own reply.
            const QString token = QJsonDocument::fromJson(first.lastBody)
                                      .object()["backendTokens"]
                                      .toObject()["accessToken"]
                                      .toString();
            const QByteArray change = QJsonDocument(QJsonObject{{"oldPassword", "Ostrel-demo1"},
                                                                {"newPassword", "Changed-pass7"}})
                                          .toJson();
            QCOMPARE(first.put("/api/v1/user/update-password", change, token), 200);
        }
        {
            Running second({"--data", data.path()});
            QCOMPARE(second.login("Changed-pass7"), 200);
            // The old password must fail too, otherwise a server that had gone back to its seed
            // data could not be told from one that kept the change.
            QCOMPARE(second.login("Ostrel-demo1"), 401);
        }
        {
            Running reset({"--data", data.path(), "--reset"});
            QCOMPARE(reset.login("Ostrel-demo1"), 200);
        }
    }

    void unreadableStateStopsTheStart() {
        QTemporaryDir data;
        QFile state(data.filePath("state.json"));
        QVERIFY(state.open(QIODevice::WriteOnly));
        // JSON cut off in the middle, so the file exists but cannot be parsed.
        state.write("{\"users\": [");
        state.close();
        QProcess process;
        process.start(binary(), {"--port", "0", "--data", data.path()});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 1);
        // The error output has to name the option that gets the user out of this state.
        QVERIFY(process.readAllStandardError().contains("--reset"));
        QFile kept(data.filePath("state.json"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The refused start must leave the damaged file byte for byte as it was; nothing is
        // replaced unless a reset is asked for.
        QCOMPARE(kept.readAll(), QByteArray("{\"users\": ["));
    }

    void badArgumentsAreRefused() {
        QProcess process;
        // Ports end at 65535, so 70000 is a number but not a valid port. Exit code 2 sets bad
        // arguments apart from the 1 used for an unreadable state file.
        process.start(binary(), {"--port", "70000"});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 2);
    }
};

QTEST_GUILESS_MAIN(StandinProcessTest)
#include "tst_standin_process.moc"
