#pragma once

// One scheduled analysis without a window, started by a systemd timer: restore the device's
// scope token, ask the service whether the schedule is due, run it through our own agent and
// write a plain log (`scheduled-<tag>.log` in the state directory).

#include "ostrel_app/services/python_agent_service.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class DeviceTokenStore;

namespace ostrel {

class AnalysisRunLock;

// Everything a test replaces; the defaults are what a timer-started process uses.
struct HeadlessRunOptions {
    std::optional<QString> apiBaseUrl;            // default: the build's service URL
    std::shared_ptr<DeviceTokenStore> tokenStore; // default: the platform's secure storage
    std::optional<PythonAgentServiceOptions> agent;
    AnalysisRunLock* lock = nullptr; // default: the process-wide run lock
    QString stateDirectory;          // default: scheduledAnalysisStateDirectory()
    // How long the agent may go on with its own uploads after the analysis answered.
    std::chrono::milliseconds tailWait = std::chrono::seconds(900);
    std::chrono::milliseconds tailPoll = std::chrono::seconds(1);
    std::function<QDateTime()> now; // default: the current time
};

// The service base URL without trailing "/" plus "/scoped-analysis".
QString scopedAnalysisBaseUrl(const QString& apiBaseUrl);
// "ApiException status=.. message=..", "NetworkException url=.. detail=..", else
// "<type name>: <text>".
QString describeRunError(std::exception_ptr error);
// The run log of a schedule: "scheduled-<id made safe for a file name>.log".
QString scheduledRunLogPath(const QString& stateDirectory, const QString& scheduleId);

// Completes when the run has ended, whatever its outcome; never throws.
QCoro::Task<> runScheduledAnalysis(QString scheduleId);
QCoro::Task<> runScheduledAnalysis(QString scheduleId, HeadlessRunOptions options);

} // namespace ostrel
