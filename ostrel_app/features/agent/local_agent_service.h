#pragma once

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/services/python_agent_service.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>

// The window's one agent service (a PythonAgentService); the agent is shut down when the
// provider goes. Typed by the interface so tests can put a fake agent in its place.
extern const Provider<std::shared_ptr<ostrel::AgentService>> localAgentServiceProvider;

// Stops the agent of `container`, if one was made (the window is closing); its waits are
// bounded (see PythonAgentService::stop).
QCoro::Task<> stopLocalAgent(QPointer<ProviderContainer> container);
