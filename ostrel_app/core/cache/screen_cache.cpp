#include "ostrel_app/core/cache/screen_cache.h"

#include "ostrel_app/core/providers/timer_source.h"
#include "ostrel_app/features/auth/session_user_id.h"

#include <QPointer>

#include <map>

Q_LOGGING_CATEGORY(lcScreenCache, "ostrel.cache")

const Provider<std::chrono::milliseconds>
    screenCacheTtlProvider(QStringLiteral("screenCacheTtlProvider"), [](Ref) {
        return std::chrono::milliseconds(std::chrono::seconds(300));
    });

const NotifierProvider<ScreenRevalidation> screenRevalidationProvider(
    QStringLiteral("screenRevalidationProvider"),
    [](Ref) { return std::make_unique<ScreenRevalidation>(); }, Lifetime::KeepAlive);

namespace screen_cache_detail {
namespace {
// Provider instance → the user whose load last completed in it. Weak, so that it never keeps a
// provider alive; entries of freed instances are dropped on the next look-up.
using Identity = std::weak_ptr<const void>;
std::map<Identity, QString, std::owner_less<Identity>>& loadedUnderRecords() {
    static std::map<Identity, QString, std::owner_less<Identity>> records;
    return records;
}

std::optional<QString> loadedUnder(const Identity& identity) {
    auto& records = loadedUnderRecords();
    std::erase_if(records, [](const auto& entry) { return entry.first.expired(); });
    const auto it = records.find(identity);
    return it == records.end() ? std::nullopt : std::optional<QString>(it->second);
}

void nextTurn(QObject* context, std::function<void()> work) {
    if (context) {
        QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
    }
}
} // namespace

// The caching state of one build of a cached provider.
class CachePolicy : public std::enable_shared_from_this<CachePolicy> {
public:
    CachePolicy(Ref ref, QString userId)
        : m_ref(std::move(ref))
        , m_container(&m_ref.container())
        , m_userId(std::move(userId))
        , m_ttl(m_ref.read(screenCacheTtlProvider))
        , m_timers(m_ref.read(timerSourceProvider)) {}

    void start() {
        const auto self = shared_from_this();
        const std::weak_ptr<CachePolicy> weak = self;
        // The hooks own the policy: it lives as long as this build.
        m_ref.onAddListener([self] { self->m_expiry.reset(); });
        m_ref.onCancel([self, weak] {
            self->m_cancelledNow = true;
            nextTurn(self->m_container, [weak] {
                if (const auto s = weak.lock()) {
                    s->m_cancelledNow = false;
                }
            });
            self->expireLater();
        });
        m_ref.onResume([self, weak] {
            // A listener that left and came back within one turn (a screen being moved) does
            // not reload.
            if (!self->m_ready || self->m_cancelledNow) {
                return;
            }
            nextTurn(self->m_container, [weak] {
                const auto s = weak.lock();
                if (s && !s->m_disposed && !s->m_loading) {
                    s->m_ref.invalidateSelf();
                }
            });
        });
        m_ref.onDispose([self] {
            self->m_disposed = true;
            self->m_expiry.reset();
        });
        // Keeps a provider recomputed for the same user whose earlier load completed.
        expireLater();
        nextTurn(m_container, [weak] {
            if (const auto s = weak.lock()) {
                s->m_ready = true;
            }
        });
    }

    void finished(bool succeeded) {
        m_loading = false;
        if (succeeded && !m_disposed) {
            loadedUnderRecords()[m_ref.identity()] = m_userId;
        }
    }

private:
    // Keeps the value for the time to keep, but only when it was loaded for this user.
    void expireLater() {
        if (loadedUnder(m_ref.identity()) != m_userId) {
            return;
        }
        m_expiry.reset();
        if (!m_link.isActive()) {
            m_link = m_ref.keepAlive();
        }
        const std::weak_ptr<CachePolicy> weak = shared_from_this();
        m_expiry = m_timers->callAfter(m_ttl, [weak] {
            if (const auto s = weak.lock()) {
                s->m_link.close();
            }
        });
    }

    Ref m_ref;
    QPointer<QObject> m_container;
    QString m_userId;
    std::chrono::milliseconds m_ttl;
    std::shared_ptr<TimerSource> m_timers;
    bool m_loading = true;
    bool m_disposed = false;
    bool m_cancelledNow = false;
    bool m_ready = false;
    KeepAliveLink m_link;
    std::unique_ptr<ScheduledCall> m_expiry;
};

std::shared_ptr<CachePolicy> install(const Ref& ref) {
    const std::optional<QString> userId = ref.watch(sessionUserIdProvider);
    const Identity identity = ref.identity();
    if (!userId) {
        loadedUnderRecords().erase(identity);
        ref.forgetPreviousValue();
        return nullptr;
    }
    // A value loaded for someone else is never shown, not even while reloading.
    if (loadedUnder(identity) != userId) {
        ref.forgetPreviousValue();
    }
    auto policy = std::make_shared<CachePolicy>(ref, *userId);
    policy->start();
    return policy;
}

void loadFinished(const std::shared_ptr<CachePolicy>& policy, bool succeeded) {
    policy->finished(succeeded);
}
} // namespace screen_cache_detail

void refreshIfCached(ProviderContainer& container, const ProviderBase& provider) {
    if (!container.exists(provider)) {
        return;
    }
    container.invalidate(provider);
    // Listening once makes it reload now even when no screen watches it.
    container.subscribe(provider).close();
}
