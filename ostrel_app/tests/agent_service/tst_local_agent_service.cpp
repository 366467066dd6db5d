// The window's agent service provider: one service per container, and the agent it started is
// shut down when the provider goes.

#include "ostrel_app/features/agent/local_agent_service.h"
#include "testsupport/await_task.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTest>

using namespace ostrel;

namespace {

bool answersOn(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(1000);
}

// The pid of this process's agent child serving `port`, or 0.
qint64 agentPid(int port) {
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray wanted = QByteArray("--port") + '\0' + QByteArray::number(port) + '\0';
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + entry + "/cmdline");
        QFile stat("/proc/" + entry + "/stat");
        if (!cmdline.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray args = cmdline.readAll();
        // "pid (comm) state ppid ...": the fields after the last ')'.
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> rest = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (args.contains("agent_main.py") && args.contains(wanted) && rest.value(1) == self) {
            return entry.toLongLong();
        }
    }
    return 0;
}

// Alive and not a zombie.
bool running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray fields = stat.readAll();
    return fields.mid(fields.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace

class TestLocalAgentService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The laid-out reference agent of this build.
        qputenv("OSTREL_APP_RESOURCES", qgetenv("OSTREL_BIN_DIR"));
    }

    void oneServicePerContainer() {
        ProviderContainer first;
        ProviderContainer second;
        const ProviderSubscription inFirst = first.subscribe(localAgentServiceProvider);
        const ProviderSubscription inSecond = second.subscribe(localAgentServiceProvider);
        const auto service = first.read(localAgentServiceProvider);
        QVERIFY(dynamic_cast<PythonAgentService*>(service.get()));
        QCOMPARE(first.read(localAgentServiceProvider), service);
        QVERIFY(second.read(localAgentServiceProvider) != service);
    }

    void agentStopsWithTheProvider() {
        ProviderContainer container;
        auto subscription = container.subscribe(localAgentServiceProvider);
        const auto service = std::dynamic_pointer_cast<PythonAgentService>(
            container.read(localAgentServiceProvider));
        QVERIFY(service);
        const AgentHealth health = testsupport::awaitTask(service->ensureStarted());
        QVERIFY(health.status != AgentRunStatus::unavailable);
        const int port = service->port();
        QVERIFY(answersOn(port));

        subscription.close();
        QTRY_VERIFY(!container.exists(localAgentServiceProvider));
        // Right away, while the agent is still being stopped: no new agent may start then.
        QVERIFY_THROWS_EXCEPTION(AgentServiceException,
                                 testsupport::awaitTask(service->ensureStarted()));
        QTRY_COMPARE(service->port(), 0);
        QTRY_VERIFY(!answersOn(port));
        QVERIFY_THROWS_EXCEPTION(AgentServiceException,
                                 testsupport::awaitTask(service->ensureStarted()));
    }

    // The app's container goes after its event loop ended: nothing can await the /shutdown
    // call any more, so the agent must be ended on the spot, not left running.
    void containerGoneWithoutALoopEndsTheAgent() {
        auto container = std::make_unique<ProviderContainer>();
        auto subscription = container->subscribe(localAgentServiceProvider);
        const auto service = std::dynamic_pointer_cast<PythonAgentService>(
            container->read(localAgentServiceProvider));
        QVERIFY(service);
        testsupport::awaitTask(service->ensureStarted());
        const qint64 pid = agentPid(service->port());
        QVERIFY(pid > 0);

        subscription.close();
        container.reset(); // no event loop runs here, as after the app's loop returned
        QVERIFY(!running(pid));
    }
};

QTEST_MAIN(TestLocalAgentService)
#include "tst_local_agent_service.moc"
