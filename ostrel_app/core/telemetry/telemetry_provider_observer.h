#pragma once

// Records the provider container's adds, updates, disposals and failures as
// "app.state.changed" (names and flags only, never values or messages).

#include "ostrel_app/core/providers/provider_container.h"

#include <QSet>
#include <QString>

namespace ostrel {

class TelemetryProviderObserver : public ProviderObserver {
public:
    explicit TelemetryProviderObserver(QSet<QString> excluded = {});

    void didAddProvider(const ProviderBase& provider, const ProviderValueInfo& info) override;
    void didUpdateProvider(const ProviderBase& provider, const ProviderValueInfo& info) override;
    void didDisposeProvider(const ProviderBase& provider) override;
    void providerDidFail(const ProviderBase& provider, const std::exception_ptr& error) override;

private:
    void record(const ProviderBase& provider, const QString& transition,
                const ProviderValueInfo* info);
    QSet<QString> m_excluded;
};

} // namespace ostrel
