#pragma once

#include "ostrel_app/core/api_client.h"
#include "ostrel_app/core/providers/provider.h"

#include <memory>
#include <optional>

// A client with the given access token (none when signed out) and the app language; every
// client is rebuilt when the language changes.
extern const ProviderFamily<std::shared_ptr<ostrel::ApiClient>, std::optional<QString>>
    localeAwareApiClientProvider;
