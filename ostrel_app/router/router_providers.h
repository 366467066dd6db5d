#pragma once

#include "ostrel_app/core/loading_overlay_provider.h"
#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/router/app_router.h"

#include <memory>

// The session state the router reads. The default is a stand-in that reports "signed out";
// the session manager replaces this provider's build with an adapter over authProvider.
extern const Provider<std::shared_ptr<ostrel::AuthStateSource>> routerAuthStateProvider;

// The splash minimum in milliseconds (2 400; tests override it).
extern const Provider<int> splashMinDurationProvider;

// The app's router, built once at start-up (its splash minimum starts then).
extern const Provider<std::shared_ptr<ostrel::AppRouter>> routerProvider;
