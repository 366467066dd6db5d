/*
 * Builds the app's router and feeds it the session phase, the splash minimum and its listeners.
 * The session manager's state is reduced to a phase object, which the router reads and which later
 * state changes update. The router is configured and connected first and started last; disposal
 * cuts both connections and then closes the route tracker.
 */
#include "ostrel_app/router/router_providers.h"

#include "ostrel_app/router/router_logging.h"

#include "ostrel_app/core/cache/screen_cache.h"
#include "ostrel_app/core/telemetry/telemetry_route_tracker.h"
#include "ostrel_app/features/auth/auth_providers.h"

#include <QPointer>

const Provider<std::shared_ptr<ostrel::AuthStateSource>> routerAuthStateProvider(
    "routerAuthStateProvider",
    [](Ref ref) -> std::shared_ptr<ostrel::AuthStateSource> {
        // The router sees only the phase of the session manager's state.
        auto phaseOf = [](const AuthState& state) {
            if (std::holds_alternative<AuthLoggedIn>(state)) {
                return ostrel::AuthPhase::AuthLoggedIn;
            }
            if (std::holds_alternative<AuthLoggedOut>(state)) {
                return ostrel::AuthPhase::AuthLoggedOut;
            }
            // Every other state counts as loading, for which redirectFor keeps the app on the
            // splash.
            return ostrel::AuthPhase::AuthLoading;
        };
        auto session = std::make_shared<ostrel::ManualAuthState>();
        // The phase is set before the object is handed out, so a session that is already known is
        // not first seen as loading.
        session->setPhase(phaseOf(ref.read(authProvider)));
        // The weak pointer lets the listener update the session object without keeping it alive;
        // once the object is gone, changes are ignored.
        std::weak_ptr<ostrel::ManualAuthState> weak = session;
        ref.listen(authProvider, [weak, phaseOf](const AuthState& state) {
            if (const auto live = weak.lock()) {
                live->setPhase(phaseOf(state));
            }
        });
        return session;
    },
    Lifetime::KeepAlive);

const Provider<int> splashMinDurationProvider(
    "splashMinDurationProvider", [](Ref) { return ostrel::AppRouter::kSplashMinimumMs; },
    Lifetime::KeepAlive);

const Provider<std::shared_ptr<ostrel::AppRouter>> routerProvider(
    "routerProvider",
    [](Ref ref) {
        auto router = std::make_shared<ostrel::AppRouter>();
        router->setAuthState(ref.watch(routerAuthStateProvider).get());
        router->setSplashMinimumMs(ref.read(splashMinDurationProvider));

        // Connected before start(), so the first location is reported too.
        auto tracker = std::make_shared<ostrel::TelemetryRouteTracker>();
        const QMetaObject::Connection tracking = QObject::connect(
            router.get(), &ostrel::AppRouter::navigated,
            [tracker](const QString& pattern, int depth) { tracker->onLocation(pattern, depth); });
        // QPointer turns null when the container is destroyed, so a late revalidation request is
        // dropped instead of reaching a dead object.
        QPointer<ProviderContainer> container = &ref.container();
        const QMetaObject::Connection revalidating =
            QObject::connect(router.get(), &ostrel::AppRouter::revalidateRequested, [container] {
                if (container) {
                    container->notifier(screenRevalidationProvider).revalidateVisible();
                }
            });
        ref.onDispose([tracker, tracking, revalidating] {
            QObject::disconnect(tracking);
            QObject::disconnect(revalidating);
            tracker->close();
        });

        router->start();
        return router;
    },
    Lifetime::KeepAlive);
