#include "ostrel_app/features/agent/local_agent_service.h"

using ostrel::AgentService;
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

} // namespace

const Provider<std::shared_ptr<AgentService>>
    localAgentServiceProvider("localAgentServiceProvider", [](Ref ref) {
        std::shared_ptr<AgentService> service = std::make_shared<PythonAgentService>();
        ref.onDispose([service] {
            auto disposing = disposeService(service);
            Q_UNUSED(disposing);
        });
        return service;
    });
