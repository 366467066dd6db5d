#include "ostrel_app/features/agent/local_agent_service.h"

#include "ostrel_app/core/telemetry/app_telemetry.h"
#include "ostrel_app/services/app_log_uploader.h"

using ostrel::AgentLogUploadRequest;
using ostrel::AgentService;
using ostrel::AppLogUploader;
using ostrel::PythonAgentService;

namespace {

// The frame keeps the service alive until its agent is stopped.
QCoro::Task<> disposeService(std::shared_ptr<AgentService> service) {
    try {
        co_await service->dispose();
    } catch (...) {
        // nothing left to tell anyone
    }
}

// After an analysis the app's finished telemetry files join it, with the analysis' tokens.
QCoro::Task<> uploadAppLogs(std::shared_ptr<AppLogUploader> uploader,
                            AgentLogUploadRequest request) {
    co_await uploader->uploadPendingLogs(request.accessToken.value_or(QString()),
                                         request.apiBaseUrl, request.deviceId.value_or(QString()),
                                         ostrel::AppTelemetry::logDirectory(),
                                         ostrel::AppTelemetry::logFile(), request.scopeToken);
}

} // namespace

QCoro::Task<> stopLocalAgent(QPointer<ProviderContainer> container) {
    if (!container || !container->exists(localAgentServiceProvider)) {
        co_return;
    }
    const std::shared_ptr<AgentService> service = container->read(localAgentServiceProvider);
    co_await disposeService(service);
}

const Provider<std::shared_ptr<AgentService>>
    localAgentServiceProvider("localAgentServiceProvider", [](Ref ref) {
        auto python = std::make_shared<PythonAgentService>();
        auto uploader = std::make_shared<AppLogUploader>();
        python->setLogUploader(
            [uploader](AgentLogUploadRequest request) { return uploadAppLogs(uploader, request); });
        std::shared_ptr<AgentService> service = python;
        ref.onDispose([service] {
            auto disposing = disposeService(service);
            Q_UNUSED(disposing);
        });
        // The container goes when the app ends, after its event loop: the /shutdown call of
        // that dispose can never finish then, so the agent is ended here and now.
        const std::weak_ptr<PythonAgentService> weak = python;
        QObject::connect(&ref.container(), &QObject::destroyed, python.get(), [weak] {
            if (const auto live = weak.lock()) {
                live->terminateNow();
            }
        });
        return service;
    });
