#pragma once

#include "ostrel_app/core/loading_overlay_provider.h"
#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/core/providers/view_model.h"
#include "ostrel_app/router/app_router.h"

#include <memory>

// The session state the router reads. The default is a stand-in that reports "signed out";
// the session manager replaces this provider's build with an adapter over authProvider.
extern const Provider<std::shared_ptr<ostrel::AuthStateSource>> routerAuthStateProvider;

// The splash minimum in milliseconds (2 400; tests override it).
extern const Provider<int> splashMinDurationProvider;

// The app's router, built once at start-up (its splash minimum starts then).
extern const Provider<std::shared_ptr<ostrel::AppRouter>> routerProvider;

namespace ostrel {

// What the root view takes from the container: the router, its session source, the busy
// overlay and the signed-in user; it also keeps the account-language sync alive.
class RootViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ostrel::AppRouter* router READ router NOTIFY changed)
    Q_PROPERTY(ostrel::LoadingOverlayNotifier* loadingOverlay READ loadingOverlay NOTIFY changed)
    Q_PROPERTY(ostrel::AuthStateSource* session READ session NOTIFY changed)
    // { name, email } of the signed-in user, or null.
    Q_PROPERTY(QVariant user READ user NOTIFY userChanged)

public:
    using ViewModel::ViewModel;

    AppRouter* router() const { return m_router.get(); }
    LoadingOverlayNotifier* loadingOverlay() const { return m_overlay; }
    AuthStateSource* session() const { return m_session.get(); }
    QVariant user() const { return m_user; }

    // Ends the session (after the top bar's confirmation); the router then shows the sign-in.
    Q_INVOKABLE void signOut();

signals:
    void changed();
    void userChanged();

protected:
    void attach(ProviderContainer& container) override;

private:
    std::shared_ptr<AppRouter> m_router;
    std::shared_ptr<AuthStateSource> m_session;
    LoadingOverlayNotifier* m_overlay = nullptr;
    QVariant m_user;
};

} // namespace ostrel
