#pragma once

// Owns one device-agent process: finds the interpreter and the script shipped with the app,
// starts the agent on a free loopback port, waits until it answers healthy and wraps its HTTP
// calls in typed ones.

#include "ostrel_core/agent/agent_contracts.h"
#include "ostrel_core/agent/scan_run_state.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QProcess;

namespace ostrel {

// Every failure the agent service raises itself; transport failures (refused connection,
// time-out, malformed JSON) are NetworkException instead.
class AgentServiceException : public std::exception {
public:
    explicit AgentServiceException(QString message, std::optional<int> statusCode = std::nullopt);
    const QString& message() const { return m_message; }
    const std::optional<int>& statusCode() const { return m_statusCode; }
    QString toString() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    QByteArray m_what;
};

// What the log shipper needs after an analysis; it adds the telemetry directory and file itself.
struct AgentLogUploadRequest {
    std::optional<QString> accessToken;
    QString apiBaseUrl;
    std::optional<QString> deviceId;
    std::optional<QString> scopeToken;
};
using AgentLogUploader = std::function<QCoro::Task<>(AgentLogUploadRequest)>;

// One POST /analysis. Empty optionals and an empty id are left out of the body.
struct AgentAnalysisCall {
    AgentScanRequest request;
    QString analysisId;
    std::optional<QString> accessToken;
    std::optional<QString> deviceId;
    std::optional<QString> userId;
    std::optional<QString> apiBaseUrl; // default: the service's base URL
    std::optional<QString> scopeToken;
    std::optional<QString> traceparent;
};

struct PythonAgentServiceOptions {
    QString apiBaseUrl;              // default: AppEnvironment::apiBaseUrl()
    QProcessEnvironment environment; // default: the app's own
    QString applicationDir;          // default: QCoreApplication::applicationDirPath()
    QString currentDir;              // default: QDir::currentPath()
    std::chrono::milliseconds healthWait{8000};
    std::chrono::milliseconds healthPoll{200};
    std::chrono::milliseconds busyWait{15000};
    std::chrono::milliseconds busyPoll{250};
    AgentLogUploader logUploader; // none: nothing is uploaded
};

// Locating the shipped pieces and preparing the agent's environment (pure, for tests).
namespace agent_launch {
std::optional<QString> resourcesDirectory(const QProcessEnvironment& env,
                                          const QString& applicationDir);
std::optional<QString> pythonRoot(const std::optional<QString>& resources);
QString interpreter(const QProcessEnvironment& env, const std::optional<QString>& resources);
QString scriptPath(const std::optional<QString>& resources, const QString& currentDir);
// `first`, then the other entries of the ":" list trimmed, without empties and copies of `first`.
QString mergePathList(const QString& first, const QString& existing);
QProcessEnvironment environment(const QProcessEnvironment& base,
                                const std::optional<QString>& resources, const QString& apiBaseUrl,
                                const QString& token);
} // namespace agent_launch

// What the analysis controller needs of an agent; the window's service and test fakes
// implement it.
class AgentService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<AgentHealth> ensureStarted() = 0;
    virtual QCoro::Task<AgentHealth> getHealth() = 0;
    virtual QCoro::Task<BundleStatus> getBundleStatus() = 0;
    virtual QCoro::Task<AgentDeviceInfo> getAgentDeviceInfo() = 0;
    virtual QCoro::Task<AgentNetworkInfo> getNetworkInfo() = 0;
    virtual QCoro::Task<AgentAnalysisResult> runAnalysis(AgentAnalysisCall call) = 0;
    virtual QCoro::Task<bool> cancelScan() = 0;
    virtual QCoro::Task<> dispose() = 0;

signals:
    // The agent's console output, one chunk per event.
    void scanEvent(const ostrel::ScanEvent& event);
};

class PythonAgentService : public AgentService {
    Q_OBJECT
public:
    explicit PythonAgentService(PythonAgentServiceOptions options = {}, QObject* parent = nullptr);
    ~PythonAgentService() override;

    // Single-flight: concurrent callers share one start.
    QCoro::Task<> start();
    QCoro::Task<AgentHealth> ensureStarted() override;
    QCoro::Task<AgentHealth> getHealth() override;
    QCoro::Task<BundleStatus> getBundleStatus() override;
    QCoro::Task<AgentDeviceInfo> getAgentDeviceInfo() override;
    QCoro::Task<AgentNetworkInfo> getNetworkInfo() override;
    QCoro::Task<AgentAnalysisResult> runAnalysis(AgentAnalysisCall call) override;
    QCoro::Task<bool> cancelScan() override;
    QCoro::Task<> stop();
    QCoro::Task<> dispose() override;
    // Without the event loop (the app is ending): SIGTERM, then SIGKILL after `grace`, waiting
    // for the process here. The service stays usable; a later call starts a new agent.
    void terminateNow(std::chrono::milliseconds grace = std::chrono::seconds(3));

    int port() const { return m_port; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    void setLogUploader(AgentLogUploader uploader) { m_options.logUploader = std::move(uploader); }

    // A shared pending operation (start, log upload); internal.
    struct Operation;

private:
    struct Process;

    QCoro::Task<> runStart(std::shared_ptr<Operation> op);
    QCoro::Task<> launch();
    QCoro::Task<> waitForHealth(const Process* launched);
    QCoro::Task<bool> isHealthy();
    QCoro::Task<> waitUntilNotScanning();
    QCoro::Task<nlohmann::ordered_json> request(QByteArray method, QString path,
                                                std::optional<nlohmann::ordered_json> body,
                                                std::chrono::milliseconds timeout);
    void startLogUpload(AgentLogUploadRequest upload);
    void onOutput(Process* process, bool isError);
    void onExit(Process* process, int exitCode);
    void ensureUsable() const;

    PythonAgentServiceOptions m_options;
    QString m_token;
    int m_port = 0;
    std::unique_ptr<Process> m_process;
    std::shared_ptr<Operation> m_start;
    std::shared_ptr<Operation> m_logUpload;
    std::optional<QString> m_lastError;
    std::unique_ptr<QNetworkAccessManager> m_network;
    bool m_disposing = false;
    bool m_disposed = false;
};

} // namespace ostrel
