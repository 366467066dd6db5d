#include "ostrel_app/router/router_providers.h"

#include "ostrel_app/features/auth/auth_providers.h"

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
            return ostrel::AuthPhase::AuthLoading;
        };
        auto session = std::make_shared<ostrel::ManualAuthState>();
        session->setPhase(phaseOf(ref.read(authProvider)));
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
        router->start();
        return router;
    },
    Lifetime::KeepAlive);

namespace ostrel {

void RootViewModel::attach(ProviderContainer& container) {
    m_overlay = &container.notifier(loadingOverlayProvider);
    watch(routerAuthStateProvider, [this](const std::shared_ptr<AuthStateSource>& session) {
        m_session = session;
        emit changed();
    });
    watch(routerProvider, [this](const std::shared_ptr<AppRouter>& router) {
        m_router = router;
        emit changed();
    });
}

} // namespace ostrel
