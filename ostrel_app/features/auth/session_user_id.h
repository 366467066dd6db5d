#pragma once

#include "ostrel_app/core/providers/provider.h"

#include <optional>

// The signed-in user's id, or none when signed out.
extern const Provider<std::optional<QString>> sessionUserIdProvider;
