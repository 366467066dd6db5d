#include "ostrel_app/router/router_providers.h"

const Provider<std::shared_ptr<ostrel::AuthStateSource>> routerAuthStateProvider(
    "routerAuthStateProvider",
    [](Ref) -> std::shared_ptr<ostrel::AuthStateSource> {
        auto standIn = std::make_shared<ostrel::ManualAuthState>();
        standIn->setPhase(ostrel::AuthPhase::AuthLoggedOut);
        return standIn;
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
