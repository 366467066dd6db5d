/*
 * Turns reveals, revalidation signals and newly listed providers into queued invalidations. All
 * three go through request(), which gathers distinct providers and posts a single run() to the
 * event loop. That run takes the whole batch and invalidates the providers that have a state and
 * are not loading.
 */
#include "ostrel_app/core/cache/revalidate_on_reveal.h"

#include "ostrel_app/core/cache/screen_cache.h"

#include <algorithm>

RevalidateOnReveal::RevalidateOnReveal(ProviderContainer& container,
                                       std::vector<const ProviderBase*> providers, QObject* parent)
    : QObject(parent)
    , m_container(&container)
    , m_providers(std::move(providers)) {
    // A signal that arrives while hidden is dropped, since the next reveal requests the whole list
    // anyway.
    m_revalidations = container.listen(screenRevalidationProvider, [this](int) {
        if (m_visible) {
            request(m_providers);
        }
    });
}

void RevalidateOnReveal::setVisible(bool visible) {
    // Compared before m_visible is overwritten; as that starts true, a first setVisible(true)
    // requests nothing.
    const bool revealed = visible && !m_visible;
    m_visible = visible;
    if (revealed) {
        request(m_providers);
    }
}

void RevalidateOnReveal::setProviders(std::vector<const ProviderBase*> providers) {
    std::vector<const ProviderBase*> added;
    for (const ProviderBase* p : providers) {
        if (std::find(m_providers.begin(), m_providers.end(), p) == m_providers.end()) {
            added.push_back(p);
        }
    }
    m_providers = std::move(providers);
    // Going from {A, B} to {B, C} while visible requests C alone.
    if (m_visible && !added.empty()) {
        request(added);
    }
}

void RevalidateOnReveal::request(const std::vector<const ProviderBase*>& providers) {
    for (const ProviderBase* p : providers) {
        if (std::find(m_requested.begin(), m_requested.end(), p) == m_requested.end()) {
            m_requested.push_back(p);
        }
    }
    if (!m_queued) {
        m_queued = true;
        // `this` as context: nothing runs once the screen is gone.
        QMetaObject::invokeMethod(
            this, [this] { run(); }, Qt::QueuedConnection);
    }
}

void RevalidateOnReveal::run() {
    m_queued = false;
    // Emptied before the loop, so a request made during an invalidation queues another run and
    // leaves this batch unchanged.
    const auto providers = std::exchange(m_requested, {});
    if (!m_container) {
        return;
    }
    for (const ProviderBase* p : providers) {
        // A load already running is left alone: reloads never overlap.
        const auto state = m_container->stateOf(*p);
        if (state && !state->isLoading) {
            m_container->invalidate(*p);
        }
    }
}
