#pragma once

#include "ostrel_app/core/providers/provider.h"

#include <optional>

// The signed-in session's access token, or none. Compared by value, so renaming the user or
// restoring the same session rebuilds nothing that depends on it; a refresh or a new user does.
extern const Provider<std::optional<QString>> sessionAccessTokenProvider;
