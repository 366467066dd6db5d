// The window's agent service provider: one service per container, and the agent it started is
// shut down when the provider goes.

#include "ostrel_app/features/agent/local_agent_service.h"
#include "testsupport/await_task.h"

#include <QTcpSocket>
#include <QTest>

using namespace ostrel;

namespace {

bool answersOn(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(1000);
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
        QTRY_COMPARE(service->port(), 0);
        QTRY_VERIFY(!answersOn(port));
        QVERIFY_THROWS_EXCEPTION(AgentServiceException,
                                 testsupport::awaitTask(service->ensureStarted()));
    }
};

QTEST_MAIN(TestLocalAgentService)
#include "tst_local_agent_service.moc"
