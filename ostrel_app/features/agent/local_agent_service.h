#pragma once

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/services/python_agent_service.h"

#include <memory>

// The window's one agent service; the agent is shut down when the provider goes.
extern const Provider<std::shared_ptr<ostrel::PythonAgentService>> localAgentServiceProvider;
