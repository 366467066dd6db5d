#pragma once

#include "ostrel_app/core/providers/provider.h"

#include <QObject>
#include <QPointer>

#include <vector>

// Refreshes a screen's providers when the screen is revealed again (its shell tab re-selected)
// and on every ScreenRevalidation request while it is visible. Owned by the screen's view-model,
// which feeds it the page's visibility; requests are coalesced to one per event-loop turn.
class RevalidateOnReveal : public QObject {
    Q_OBJECT
public:
    RevalidateOnReveal(ProviderContainer& container, std::vector<const ProviderBase*> providers,
                       QObject* parent = nullptr);

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    // Providers new to the list are refreshed when the screen is visible.
    void setProviders(std::vector<const ProviderBase*> providers);

private:
    void request(const std::vector<const ProviderBase*>& providers);
    void run();

    QPointer<ProviderContainer> m_container;
    std::vector<const ProviderBase*> m_providers;
    std::vector<const ProviderBase*> m_requested;
    bool m_visible = true;
    bool m_queued = false;
    ProviderSubscription m_revalidations;
};
