#pragma once

// The untyped core of the provider container: elements (one per provider instance and
// container), dependency edges, listeners, keep-alive links, invalidation and disposal. The typed
// provider kinds in provider.h are thin templates over this.

#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcProviders)

class ElementBase;
class FamilyBase;
class ProviderContainer;
class Ref;

// AutoDispose: dropped once nothing listens, depends on it or holds a keep-alive link.
// KeepAlive: lives as long as the container once created.
enum class Lifetime { AutoDispose, KeepAlive };

// Read without the override it needs (a value only start-up can supply).
class MustOverrideError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
// A provider that (through others) watches itself.
class ProviderCycleError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
// A Ref, notifier or pending future used after its provider was disposed.
class ProviderDisposedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// What an observer is told about a value. The async flags are meaningful only when isAsync.
struct ProviderValueInfo {
    bool isAsync = false;
    bool isLoading = false;
    bool hasValue = false;
    bool hasError = false;
};

class ProviderBase;

// Sees every provider of a container being added, updated, disposed or failing.
class ProviderObserver {
public:
    virtual ~ProviderObserver() = default;
    virtual void didAddProvider(const ProviderBase&, const ProviderValueInfo&) {}
    virtual void didUpdateProvider(const ProviderBase&, const ProviderValueInfo&) {}
    virtual void didDisposeProvider(const ProviderBase&) {}
    virtual void providerDidFail(const ProviderBase&, const std::exception_ptr&) {}
};

// The type name of a stored exception (for logs and telemetry, which never carry its message).
QString errorTypeName(const std::exception_ptr& error);

// A declaration: identity, name and lifetime. Declared once as a global object; each container
// makes its own element from it.
class ProviderBase {
public:
    ProviderBase(QString name, Lifetime lifetime)
        : m_name(std::move(name))
        , m_lifetime(lifetime) {}
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;

    // Family members share the family's name: their argument may be a secret (an access token).
    const QString& name() const { return m_name; }
    Lifetime lifetime() const { return m_lifetime; }
    const FamilyBase* family() const { return m_family; }

    virtual std::shared_ptr<ElementBase> createElement() const = 0;
    // For a family member: the member with the same argument in a replacement family.
    virtual const ProviderBase* memberIn(const FamilyBase&) const { return nullptr; }

protected:
    const FamilyBase* m_family = nullptr;

private:
    QString m_name;
    Lifetime m_lifetime;
};

class FamilyBase {
public:
    FamilyBase(QString name, Lifetime lifetime)
        : m_name(std::move(name))
        , m_lifetime(lifetime) {}
    virtual ~FamilyBase() = default;
    FamilyBase(const FamilyBase&) = delete;
    FamilyBase& operator=(const FamilyBase&) = delete;
    const QString& name() const { return m_name; }
    Lifetime lifetime() const { return m_lifetime; }

private:
    QString m_name;
    Lifetime m_lifetime;
};

// Replaces a provider (or every member of a family) in one container. Made by the overrideWith...
// functions of the typed providers.
struct Override {
    const void* target = nullptr;
    std::shared_ptr<const ProviderBase> provider;
    std::shared_ptr<const FamilyBase> family;
};

// An open listener; closing it (or destroying it) removes the listener.
class ProviderSubscription {
public:
    ProviderSubscription() = default;
    ProviderSubscription(const ProviderSubscription&) = delete;
    ProviderSubscription& operator=(const ProviderSubscription&) = delete;
    ProviderSubscription(ProviderSubscription&& other) noexcept;
    ProviderSubscription& operator=(ProviderSubscription&& other) noexcept;
    ~ProviderSubscription() { close(); }

    void close();
    bool isActive() const;

private:
    friend class ProviderContainer;
    ProviderSubscription(std::weak_ptr<ElementBase> element, std::uint64_t id)
        : m_element(std::move(element))
        , m_id(id) {}
    std::weak_ptr<ElementBase> m_element;
    std::uint64_t m_id = 0;
};

namespace provider_detail {
struct LinkState {
    std::weak_ptr<ElementBase> element;
    bool closed = false;
    void close();
};
} // namespace provider_detail

// Keeps an auto-dispose provider alive without listening to it, until closed or destroyed.
class KeepAliveLink {
public:
    KeepAliveLink() = default;
    KeepAliveLink(const KeepAliveLink&) = delete;
    KeepAliveLink& operator=(const KeepAliveLink&) = delete;
    KeepAliveLink(KeepAliveLink&&) noexcept = default;
    KeepAliveLink& operator=(KeepAliveLink&& other) noexcept {
        if (this != &other) {
            close();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    ~KeepAliveLink() { close(); }

    void close() {
        if (m_state) {
            m_state->close();
        }
    }
    bool isActive() const { return m_state && !m_state->closed; }

private:
    friend class ProviderContainer;
    explicit KeepAliveLink(std::shared_ptr<provider_detail::LinkState> state)
        : m_state(std::move(state)) {}
    std::shared_ptr<provider_detail::LinkState> m_state;
};

// Per-container state of one provider instance. Typed subclasses (provider.h) hold the value.
class ElementBase : public std::enable_shared_from_this<ElementBase> {
public:
    explicit ElementBase(const ProviderBase& builder)
        : m_builder(&builder) {}
    virtual ~ElementBase() = default;
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    const ProviderBase& provider() const { return *m_provider; }
    ProviderContainer* container() const { return m_container; }
    bool isDisposed() const { return m_stage == Stage::Disposed; }
    std::uint64_t buildId() const { return m_buildId; }
    bool isBuilding() const {
        return m_stage == Stage::FirstBuild || m_stage == Stage::Building ||
               m_stage == Stage::BuildingInvalidated;
    }
    virtual ProviderValueInfo valueInfo() const = 0;
    virtual bool isLoading() const { return false; }

    // Suspends a coroutine until the current load settles or the element goes away.
    struct Settled {
        std::shared_ptr<ElementBase> element;
        bool await_ready() const noexcept { return element->isDisposed() || !element->isLoading(); }
        void await_suspend(std::coroutine_handle<> handle) const {
            element->m_waiters.push_back(handle);
        }
        void await_resume() const noexcept {}
    };

protected:
    struct BuildOutcome {
        bool changed = false;
        std::exception_ptr error;
    };
    // Runs the provider's build for a new build id and stores what it made.
    virtual BuildOutcome build(Ref ref) = 0;
    // Lets go of what the last build made (a state holder) before a rebuild or at dispose;
    // `immediately` when no event loop may run again (the container is being destroyed).
    virtual void releaseBuild(bool immediately) { (void)immediately; }
    // Starts the build now running without its previous value (async values only).
    virtual void forgetPrevious() {}
    // Calls one listener with the current value, if there is one.
    virtual void deliver(const std::function<void(const void*)>& listener) const = 0;

    const ProviderBase& builder() const { return *m_builder; }
    // For values that arrive later (async results, state holders publishing a new state).
    void publishChange(const std::exception_ptr& error = nullptr);
    void resumeWaiters();
    // Brings the element up to date (rebuilding it when needed) on behalf of a waiting coroutine.
    static void refresh(ElementBase& element);

private:
    friend class ProviderContainer;
    friend class Ref;
    friend class ProviderSubscription;
    friend struct provider_detail::LinkState;
    enum class Freshness { Clean, Check, Dirty };
    // Where the element is in its life. A build runs synchronously (FirstBuild, Building);
    // an invalidation during a rebuild marks it BuildingInvalidated and rebuilds again when it
    // ends, one during the first build has nothing to drop and is ignored. TornDown: the last
    // build's scope is released and the element waits for a rebuild.
    enum class Stage {
        Unbuilt,
        FirstBuild,
        Building,
        BuildingInvalidated,
        Live,
        TornDown,
        Disposed
    };

    bool isLive() const { return isBuilding() || m_stage == Stage::Live; }

    struct BuildScope {
        std::vector<std::function<void()>> onDispose, onCancel, onResume, onAddListener,
            onRemoveListener;
        std::vector<ProviderSubscription> subscriptions;
        std::vector<std::shared_ptr<provider_detail::LinkState>> links;
    };

    int subscriberCount() const {
        return static_cast<int>(m_listeners.size() + m_dependents.size());
    }

    ProviderContainer* m_container = nullptr;
    const ProviderBase* m_provider = nullptr;
    const ProviderBase* m_builder;
    Freshness m_freshness = Freshness::Dirty;
    Stage m_stage = Stage::Unbuilt;
    // Listeners, not life: the onCancel hooks ran when the last one left, so onResume runs when
    // one comes back.
    bool m_cancelled = false;
    std::uint64_t m_buildId = 0;
    int m_keepAlive = 0;
    std::vector<std::shared_ptr<ElementBase>> m_dependencies;
    std::vector<ElementBase*> m_dependents;
    std::vector<std::pair<std::uint64_t, std::function<void(const void*)>>> m_listeners;
    BuildScope m_scope;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// What a build gets to reach the container. Take it by value: an async build keeps its copy in
// the coroutine frame. Once the build it belongs to is stale (the provider rebuilt or was
// disposed), watch acts like read and hooks registered through it run at once.
class Ref {
public:
    template <typename P> typename P::Value watch(const P& provider) const;
    template <typename P> typename P::Value read(const P& provider) const;
    // Calls onChange with each new value for as long as this build lives.
    template <typename P>
    void listen(const P& provider, std::function<void(const typename P::Value&)> onChange,
                bool fireImmediately = false) const;
    template <typename P> typename P::Notifier& notifier(const P& provider) const;
    // Watches an async provider and waits until its load settles; rethrows its error.
    template <typename P> auto future(const P& provider) const -> typename P::Task;

    void invalidate(const ProviderBase& provider) const;
    void invalidate(const FamilyBase& family) const;
    void invalidateSelf() const;
    // Keeps this provider alive without listeners until the link is closed or this build ends.
    KeepAliveLink keepAlive() const;
    // An async provider's rebuild normally starts from its previous value; this starts it empty.
    void forgetPreviousValue() const;

    void onDispose(std::function<void()> callback) const;
    void onCancel(std::function<void()> callback) const;
    void onResume(std::function<void()> callback) const;
    void onAddListener(std::function<void()> callback) const;
    void onRemoveListener(std::function<void()> callback) const;

    // True while the build this Ref belongs to is the provider's current one.
    bool isCurrent() const;
    ProviderContainer& container() const;
    // Identity of the provider instance, for weak associations that must not keep it alive.
    std::weak_ptr<const void> identity() const { return m_element; }

private:
    friend class ProviderContainer;
    Ref(std::weak_ptr<ElementBase> element, std::uint64_t buildId)
        : m_element(std::move(element))
        , m_buildId(buildId) {}
    std::shared_ptr<ElementBase> current() const;
    std::shared_ptr<ElementBase> alive() const;
    void addHook(std::vector<std::function<void()>> ElementBase::BuildScope::*list,
                 std::function<void()> callback) const;

    std::weak_ptr<ElementBase> m_element;
    std::uint64_t m_buildId;
};

// Owns the provider elements of one app (or one test). Single-threaded: all calls on the thread
// that created it.
class ProviderContainer : public QObject {
public:
    struct Options {
        std::vector<Override> overrides;
        std::vector<std::shared_ptr<ProviderObserver>> observers;
    };

    ProviderContainer();
    explicit ProviderContainer(Options options);
    ~ProviderContainer() override;

    template <typename P> typename P::Value read(const P& provider);
    template <typename P>
    ProviderSubscription listen(const P& provider,
                                std::function<void(const typename P::Value&)> onChange,
                                bool fireImmediately = false);
    template <typename P> typename P::Notifier& notifier(const P& provider);
    // Waits until the async provider's load settles; keeps it alive meanwhile.
    template <typename P> auto future(const P& provider) -> typename P::Task;

    // Listens without a callback: builds the provider now and keeps it alive while open.
    ProviderSubscription subscribe(const ProviderBase& provider);
    KeepAliveLink keepAlive(const ProviderBase& provider);
    void invalidate(const ProviderBase& provider);
    void invalidate(const FamilyBase& family);
    // Whether the provider currently exists here (nothing is created).
    bool exists(const ProviderBase& provider) const;
    // Its value flags when it exists (nothing is created).
    std::optional<ProviderValueInfo> stateOf(const ProviderBase& provider) const;

private:
    friend class Ref;
    friend class ElementBase;
    friend class ProviderSubscription;
    friend struct provider_detail::LinkState;

    // Defers flushing until the outermost operation ends.
    struct Batch {
        explicit Batch(ProviderContainer& c)
            : container(c) {
            ++container.m_batchDepth;
        }
        ~Batch();
        ProviderContainer& container;
    };

    std::shared_ptr<ElementBase> elementFor(const ProviderBase& provider);
    std::shared_ptr<ElementBase> freshElement(const ProviderBase& provider);
    ElementBase* find(const ProviderBase& provider) const;
    // onlyIfWanted: leave it dirty when nothing listens or keeps it (it will be disposed).
    void ensureFresh(ElementBase& element, bool onlyIfWanted = false);
    void rebuild(ElementBase& element);
    void teardown(ElementBase& element);
    void invalidateElement(ElementBase& element);
    void valueChanged(ElementBase& element, const std::exception_ptr& error);
    void markCheck(ElementBase& element);
    void queue(ElementBase& element);
    void flush();
    void addDependency(ElementBase& dependent, ElementBase& dependency);
    void removeDependent(ElementBase& dependency, ElementBase& dependent);
    ProviderSubscription addListener(ElementBase& element,
                                     std::function<void(const void*)> listener);
    void removeListener(ElementBase& element, std::uint64_t id);
    KeepAliveLink addLink(ElementBase& element, bool buildScoped);
    void subscriberAdded(ElementBase& element);
    void subscriberRemoved(ElementBase& element);
    void scheduleDisposeCheck(ElementBase& element);
    void runDisposeChecks();
    void dispose(ElementBase& element);
    void runHooks(const std::vector<std::function<void()>>& hooks);
    void reportFailure(const ElementBase& element, const std::exception_ptr& error);

    std::vector<Override> m_overrides;
    std::vector<std::shared_ptr<ProviderObserver>> m_observers;
    std::unordered_map<const ProviderBase*, std::shared_ptr<ElementBase>> m_elements;
    std::vector<std::weak_ptr<ElementBase>> m_pending;
    std::vector<std::weak_ptr<ElementBase>> m_disposeQueue;
    std::uint64_t m_nextListenerId = 1;
    int m_batchDepth = 0;
    bool m_flushing = false;
    bool m_disposeCheckScheduled = false;
    bool m_destroying = false;
};
