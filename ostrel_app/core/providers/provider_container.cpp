/*
 * Keeps the graph of elements up to date and decides when each one is built, rebuilt and dropped.
 * A change tears down the direct dependents and marks them Dirty, marks those further away Check,
 * and queues the ones with listeners or keep-alive links; the outermost Batch then flushes the
 * queue through ensureFresh(), while the rest wait for their next read. Elements own their
 * dependencies by shared pointer and know their dependents by raw pointer, so both sides must be
 * edited together. Auto-dispose elements without subscribers and links are removed in a later turn
 * of the event loop.
 */
#include "ostrel_app/core/providers/provider_container.h"

#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

Q_LOGGING_CATEGORY(lcProviders, "ostrel.providers")

QString errorTypeName(const std::exception_ptr& error) {
    // A null pointer must not be rethrown, so no error gives an empty name.
    if (!error) {
        return {};
    }
    // Rethrowing is how the dynamic type behind an exception_ptr is reached. Only the type is
    // returned, not the message.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        int status = 0;
        // The buffer comes from malloc and is freed below, after the QString has copied it. If
        // demangling fails, the raw name is used.
        char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        const QString name =
            QString::fromLatin1(status == 0 && demangled ? demangled : typeid(e).name());
        std::free(demangled);
        return name;
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

// --- subscriptions and links ---------------------------------------------------------------

ProviderSubscription::ProviderSubscription(ProviderSubscription&& other) noexcept
    : m_element(std::move(other.m_element))
    , m_id(std::exchange(other.m_id, 0)) {}

ProviderSubscription& ProviderSubscription::operator=(ProviderSubscription&& other) noexcept {
    if (this != &other) {
        // Overwriting an open subscription would leave its listener registered with no handle to
        // remove it.
        close();
        m_element = std::move(other.m_element);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

// Emptying both fields first makes a second call do nothing; id 0 stands for no subscription. A
// disposed element has already cleared its listeners.
void ProviderSubscription::close() {
    const auto id = std::exchange(m_id, 0);
    const auto element = std::exchange(m_element, {}).lock();
    if (id != 0 && element && !element->isDisposed() && element->m_container) {
        element->m_container->removeListener(*element, id);
    }
}

bool ProviderSubscription::isActive() const {
    const auto element = m_element.lock();
    return m_id != 0 && element && !element->isDisposed();
}

void provider_detail::LinkState::close() {
    // A build-scoped link is shared by the caller and the build scope, and both may close it; the
    // flag lets the count go down only once.
    if (closed) {
        return;
    }
    closed = true;
    const auto e = element.lock();
    if (e && !e->isDisposed() && e->m_container) {
        --e->m_keepAlive;
        e->m_container->scheduleDisposeCheck(*e);
    }
}

// --- element ---------------------------------------------------------------------------------

void ElementBase::publishChange(const std::exception_ptr& error) {
    // While a build runs, rebuild() announces the outcome itself, so nothing is published from
    // here.
    if (isDisposed() || !m_container || isBuilding()) {
        return;
    }
    ProviderContainer::Batch batch(*m_container);
    m_container->valueChanged(*this, error);
}

// Also called at dispose, where the woken settle() finds the element gone and throws instead of
// waiting forever.
void ElementBase::resumeWaiters() {
    // Resumed from the event loop, never from inside the container's own bookkeeping.
    for (const auto handle : std::exchange(m_waiters, {})) {
        QTimer::singleShot(0, [handle] { handle.resume(); });
    }
}

void ElementBase::refresh(ElementBase& element) {
    if (element.isDisposed() || !element.m_container) {
        throw ProviderDisposedError(element.m_provider->name().toStdString() +
                                    " was disposed while awaited");
    }
    ProviderContainer::Batch batch(*element.m_container);
    element.m_container->ensureFresh(element);
}

// --- ref ---------------------------------------------------------------------------------

std::shared_ptr<ElementBase> Ref::alive() const {
    // Accepts a Ref of an older build as long as the element itself lives; current() is the
    // stricter test.
    auto element = m_element.lock();
    if (!element || element->isDisposed() || !element->m_container) {
        throw ProviderDisposedError("a provider's ref was used after the provider was disposed");
    }
    return element;
}

std::shared_ptr<ElementBase> Ref::current() const {
    auto element = m_element.lock();
    // A Ref of build 5 goes stale as soon as the teardown raises the number to 6, before build 7
    // starts.
    if (element && !element->isDisposed() && element->isLive() && element->m_buildId == m_buildId) {
        return element;
    }
    return nullptr;
}

bool Ref::isCurrent() const {
    return current() != nullptr;
}

ProviderContainer& Ref::container() const {
    return *alive()->m_container;
}

void Ref::invalidate(const ProviderBase& provider) const {
    container().invalidate(provider);
}

void Ref::invalidate(const FamilyBase& family) const {
    container().invalidate(family);
}

void Ref::invalidateSelf() const {
    // A Ref left from an older build does nothing here, so a late coroutine cannot end the build
    // that replaced it.
    if (const auto element = current()) {
        ProviderContainer::Batch batch(*element->m_container);
        element->m_container->invalidateElement(*element);
    }
}

KeepAliveLink Ref::keepAlive() const {
    // The link belongs to the build and is closed by its teardown; a stale Ref gets an empty link.
    const auto element = current();
    return element ? element->m_container->addLink(*element, true) : KeepAliveLink();
}

void Ref::forgetPreviousValue() const {
    if (const auto element = current()) {
        element->forgetPrevious();
    }
}

// The member pointer picks which list of the build scope gets the callback. With a stale Ref,
// hooks other than onDispose are dropped, since that build has no later events to run them.
void Ref::addHook(std::vector<std::function<void()>> ElementBase::BuildScope::*list,
                  std::function<void()> callback) const {
    if (const auto element = current()) {
        (element->m_scope.*list).push_back(std::move(callback));
    } else if (list == &ElementBase::BuildScope::onDispose) {
        // The build is already over: clean up at once rather than never.
        callback();
    }
}

void Ref::onDispose(std::function<void()> callback) const {
    addHook(&ElementBase::BuildScope::onDispose, std::move(callback));
}
// Runs when the last subscriber leaves; onResume runs when the first one comes back after that.
void Ref::onCancel(std::function<void()> callback) const {
    addHook(&ElementBase::BuildScope::onCancel, std::move(callback));
}
void Ref::onResume(std::function<void()> callback) const {
    addHook(&ElementBase::BuildScope::onResume, std::move(callback));
}
void Ref::onAddListener(std::function<void()> callback) const {
    addHook(&ElementBase::BuildScope::onAddListener, std::move(callback));
}
void Ref::onRemoveListener(std::function<void()> callback) const {
    addHook(&ElementBase::BuildScope::onRemoveListener, std::move(callback));
}

// --- container -------------------------------------------------------------------------------

ProviderContainer::Batch::~Batch() {
    // Only the outermost batch flushes, so rebuilds start after the nested calls have set all
    // their marks.
    if (--container.m_batchDepth == 0) {
        container.flush();
    }
}

ProviderContainer::ProviderContainer()
    : ProviderContainer(Options{}) {}

ProviderContainer::ProviderContainer(Options options)
    : m_overrides(std::move(options.overrides))
    , m_observers(std::move(options.observers)) {}

ProviderContainer::~ProviderContainer() {
    // From here elementFor() throws, flush() does nothing and state holders are deleted at once.
    m_destroying = true;
    // Dependents first, so every provider is disposed before what it depends on.
    while (!m_elements.empty()) {
        // The first entry is the fallback, so each pass removes an element even if none is free of
        // dependents.
        auto next = m_elements.begin()->second;
        for (const auto& [provider, element] : m_elements) {
            if (element->m_dependents.empty()) {
                next = element;
                break;
            }
        }
        dispose(*next);
    }
}

ElementBase* ProviderContainer::find(const ProviderBase& provider) const {
    const auto it = m_elements.find(&provider);
    return it == m_elements.end() || it->second->isDisposed() ? nullptr : it->second.get();
}

bool ProviderContainer::exists(const ProviderBase& provider) const {
    return find(provider) != nullptr;
}

std::optional<ProviderValueInfo> ProviderContainer::stateOf(const ProviderBase& provider) const {
    const ElementBase* element = find(provider);
    if (!element) {
        return std::nullopt;
    }
    return element->valueInfo();
}

std::shared_ptr<ElementBase> ProviderContainer::elementFor(const ProviderBase& provider) {
    if (m_destroying) {
        throw ProviderDisposedError(provider.name().toStdString() +
                                    " was read while its container was being destroyed");
    }
    if (const auto it = m_elements.find(&provider); it != m_elements.end()) {
        return it->second;
    }
    // Both loops run to the end, so the last matching override wins, and one for the exact
    // provider beats one for its family.
    const ProviderBase* builder = &provider;
    for (const Override& o : m_overrides) {
        if (o.target == &provider && o.provider) {
            builder = o.provider.get();
        }
    }
    if (builder == &provider && provider.family()) {
        for (const Override& o : m_overrides) {
            if (o.target == provider.family() && o.family) {
                if (const ProviderBase* member = provider.memberIn(*o.family)) {
                    builder = member;
                }
            }
        }
    }
    // The builder supplies the build, but the element is filed under the requested provider, whose
    // name and lifetime apply. Nothing is built yet.
    auto element = builder->createElement();
    element->m_container = this;
    element->m_provider = &provider;
    m_elements.emplace(&provider, element);
    return element;
}

std::shared_ptr<ElementBase> ProviderContainer::freshElement(const ProviderBase& provider) {
    auto element = elementFor(provider);
    // A plain read keeps nothing alive: an unused auto-dispose provider goes next turn.
    if (element->subscriberCount() == 0 && element->m_keepAlive == 0) {
        scheduleDisposeCheck(*element);
    }
    ensureFresh(*element);
    return element;
}

// Brings an element up to date. flush() passes onlyIfWanted so that a dirty element without
// listeners or links stays dirty until it is read. Dependents are not counted there: a wanted one
// sits in the queue itself and pulls this one.
void ProviderContainer::ensureFresh(ElementBase& element, bool onlyIfWanted) {
    if (element.isDisposed()) {
        throw ProviderDisposedError(element.m_provider->name().toStdString() + " was disposed");
    }
    // Covers the synchronous part of a build: when A reads B and B reads A, the second call meets
    // A while it is still building.
    if (element.isBuilding()) {
        throw ProviderCycleError(element.m_provider->name().toStdString() + " depends on itself");
    }
    if (element.m_freshness == ElementBase::Freshness::Check) {
        // Something upstream may have changed: bring the dependencies up to date first; one
        // that really changed marks this element dirty.
        const auto dependencies = element.m_dependencies;
        for (const auto& dependency : dependencies) {
            ensureFresh(*dependency);
            // The element is now Dirty and will be rebuilt, and the new build may not need the
            // remaining dependencies.
            if (element.m_freshness != ElementBase::Freshness::Check) {
                break;
            }
        }
        // No dependency changed, so the old value stands. Say A goes from 2 to 4 and B computes
        // whether A is even: B stores true again, and C, which watches B, returns to Clean without
        // a build.
        if (element.m_freshness == ElementBase::Freshness::Check) {
            element.m_freshness = ElementBase::Freshness::Clean;
        }
    }
    if (element.m_freshness != ElementBase::Freshness::Dirty) {
        return;
    }
    if (onlyIfWanted && element.m_listeners.empty() && element.m_keepAlive == 0) {
        return;
    }
    rebuild(element);
}

void ProviderContainer::rebuild(ElementBase& element) {
    const auto keep = element.shared_from_this();
    teardown(element);
    const bool first = element.m_stage == ElementBase::Stage::Unbuilt;
    // The old dependencies still list this element while it builds, so one watched by both builds
    // does not drop to zero subscribers and is not cancelled or disposed in between.
    auto previousDependencies = std::exchange(element.m_dependencies, {});
    // Set before the build, so a markCheck() that arrives during it is not overwritten.
    element.m_freshness = ElementBase::Freshness::Clean;
    element.m_stage = first ? ElementBase::Stage::FirstBuild : ElementBase::Stage::Building;
    ++element.m_buildId;
    ElementBase::BuildOutcome outcome;
    try {
        outcome = element.build(Ref(element.weak_from_this(), element.m_buildId));
    } catch (...) {
        outcome = {true, std::current_exception()};
    }
    // Read before the stage becomes Live, which would erase the mark.
    const bool invalidated = element.m_stage == ElementBase::Stage::BuildingInvalidated;
    if (element.isBuilding()) {
        element.m_stage = ElementBase::Stage::Live;
    }
    // Dependencies this build no longer watches lose it as a subscriber.
    for (const auto& dependency : previousDependencies) {
        const auto& now = element.m_dependencies;
        if (std::find(now.begin(), now.end(), dependency) == now.end()) {
            removeDependent(*dependency, element);
        }
    }
    // A first build has nobody to update: whoever asked for it reads the value next. Observers get
    // an added event instead of an update.
    if (first) {
        const ProviderValueInfo info = element.valueInfo();
        for (const auto& observer : m_observers) {
            observer->didAddProvider(*element.m_provider, info);
        }
        if (outcome.error) {
            reportFailure(element, outcome.error);
        }
    } else if (outcome.changed) {
        valueChanged(element, outcome.error);
    }
    // Only now can the finished build be torn down; the queue then gives a wanted element another
    // one.
    if (invalidated) {
        invalidateElement(element);
    }
}

void ProviderContainer::teardown(ElementBase& element) {
    if (!element.isLive()) {
        return;
    }
    // Stage and number change before the hooks run, so a hook that uses its Ref already finds it
    // stale.
    element.m_stage = ElementBase::Stage::TornDown;
    ++element.m_buildId;
    ElementBase::BuildScope scope = std::exchange(element.m_scope, {});
    runHooks(scope.onDispose);
    for (const auto& link : scope.links) {
        link->close();
    }
    scope.subscriptions.clear();
    // Hooks and subscriptions may refer to the state holder, so it is released last.
    element.releaseBuild(m_destroying);
}

void ProviderContainer::invalidateElement(ElementBase& element) {
    // Before or during a first build there is no older result to replace, and a torn-down or
    // disposed element has no build to end.
    switch (element.m_stage) {
    case ElementBase::Stage::Unbuilt:
    case ElementBase::Stage::FirstBuild:
    case ElementBase::Stage::BuildingInvalidated:
    case ElementBase::Stage::TornDown: // already waiting for a rebuild
    case ElementBase::Stage::Disposed:
        return;
    case ElementBase::Stage::Building:
        // A running build cannot be torn down under itself; rebuild() acts on this mark when the
        // build returns.
        element.m_stage = ElementBase::Stage::BuildingInvalidated;
        return;
    case ElementBase::Stage::Live:
        break;
    }
    // Torn down at once so that a late result of the old build is ignored and its keep-alive
    // links are released; rebuilt now when something listens, otherwise on the next read.
    teardown(element);
    element.m_freshness = ElementBase::Freshness::Dirty;
    // Queued after the teardown, so the old build's own keep-alive links no longer count as a
    // reason to rebuild at once.
    queue(element);
    // Only Check, as the new build may produce the same value.
    for (ElementBase* dependent : element.m_dependents) {
        markCheck(*dependent);
    }
}

void ProviderContainer::valueChanged(ElementBase& element, const std::exception_ptr& error) {
    const auto keep = element.shared_from_this();
    const ProviderValueInfo info = element.valueInfo();
    for (const auto& observer : m_observers) {
        observer->didUpdateProvider(*element.m_provider, info);
    }
    if (error) {
        reportFailure(element, error);
    }
    // Copied with ownership because the teardowns below run hooks that may change the list or
    // release an element.
    std::vector<std::shared_ptr<ElementBase>> dependents;
    for (ElementBase* dependent : element.m_dependents) {
        dependents.push_back(dependent->shared_from_this());
    }
    for (const auto& dependent : dependents) {
        // One being built right now is reading this value already.
        if (dependent->isBuilding() || dependent->isDisposed()) {
            continue;
        }
        // A direct dependent used the old value, so its build ends now and a late result of it is
        // ignored.
        if (dependent->isLive()) {
            teardown(*dependent);
        }
        dependent->m_freshness = ElementBase::Freshness::Dirty;
        // Queued, not rebuilt on the spot: if B and C watch A and D watches both, a change of A
        // marks B and C Dirty and D Check, and D is then built once.
        queue(*dependent);
        for (ElementBase* next : dependent->m_dependents) {
            markCheck(*next);
        }
    }
    // Callbacks may add or remove listeners, so the loop runs over a copy: an added one waits for
    // the next change, a removed one is skipped by the id test.
    const auto listeners = element.m_listeners;
    for (const auto& [id, listener] : listeners) {
        const auto& now = element.m_listeners;
        const bool stillThere = std::any_of(
            now.begin(), now.end(), [id = id](const auto& entry) { return entry.first == id; });
        if (!stillThere || element.isDisposed()) {
            continue;
        }
        try {
            // Hands over the value stored at this moment; if an earlier listener set a newer one,
            // the rest get that.
            element.deliver(listener);
        } catch (...) {
            qCWarning(lcProviders) << "a listener of" << element.m_provider->name() << "threw"
                                   << errorTypeName(std::current_exception());
        }
    }
}

void ProviderContainer::markCheck(ElementBase& element) {
    // An element already marked ends the walk, which keeps a diamond from being walked twice.
    if (element.m_freshness != ElementBase::Freshness::Clean) {
        return;
    }
    element.m_freshness = ElementBase::Freshness::Check;
    queue(element);
    for (ElementBase* dependent : element.m_dependents) {
        markCheck(*dependent);
    }
}

void ProviderContainer::queue(ElementBase& element) {
    // Unwanted elements stay marked until their next read. An element may be queued twice; the
    // second visit then finds it Clean.
    if (!element.m_listeners.empty() || element.m_keepAlive > 0) {
        m_pending.push_back(element.weak_from_this());
    }
}

void ProviderContainer::flush() {
    // Rebuilds open batches of their own that end here; they return at once and leave their
    // entries to the loop already running.
    if (m_flushing || m_destroying) {
        return;
    }
    m_flushing = true;
    // By index, with the size read anew each time, because rebuilds append to the list while it is
    // walked.
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        const auto element = m_pending[i].lock();
        if (!element || element->isDisposed()) {
            continue;
        }
        try {
            ensureFresh(*element, true);
        } catch (...) {
            // One failing element, for instance in a cycle, must not stop the others, and the
            // error must not leave the batch's destructor.
            qCWarning(lcProviders) << "could not refresh" << element->m_provider->name()
                                   << errorTypeName(std::current_exception());
        }
    }
    m_pending.clear();
    m_flushing = false;
}

void ProviderContainer::addDependency(ElementBase& dependent, ElementBase& dependency) {
    auto& dependencies = dependent.m_dependencies;
    const auto shared = dependency.shared_from_this();
    if (std::find(dependencies.begin(), dependencies.end(), shared) != dependencies.end()) {
        return;
    }
    dependencies.push_back(shared);
    auto& dependents = dependency.m_dependents;
    // During a rebuild the previous build's entry may still be there; then the subscriber count
    // does not change and no hook runs.
    if (std::find(dependents.begin(), dependents.end(), &dependent) == dependents.end()) {
        dependents.push_back(&dependent);
        subscriberAdded(dependency);
    }
}

void ProviderContainer::removeDependent(ElementBase& dependency, ElementBase& dependent) {
    auto& dependents = dependency.m_dependents;
    const auto it = std::find(dependents.begin(), dependents.end(), &dependent);
    if (it != dependents.end()) {
        dependents.erase(it);
        subscriberRemoved(dependency);
    }
}

ProviderSubscription ProviderContainer::subscribe(const ProviderBase& provider) {
    Batch batch(*this);
    const auto element = elementFor(provider);
    ensureFresh(*element);
    // An empty function counts as a subscriber but is skipped on delivery.
    return addListener(*element, {});
}

ProviderSubscription ProviderContainer::addListener(ElementBase& element,
                                                    std::function<void(const void*)> listener) {
    const std::uint64_t id = m_nextListenerId++;
    element.m_listeners.emplace_back(id, std::move(listener));
    // Comes after the insertion, as subscriberAdded() tests a count that includes the new
    // listener.
    subscriberAdded(element);
    return ProviderSubscription(element.weak_from_this(), id);
}

void ProviderContainer::removeListener(ElementBase& element, std::uint64_t id) {
    Batch batch(*this);
    auto& listeners = element.m_listeners;
    const auto it = std::find_if(listeners.begin(), listeners.end(),
                                 [id](const auto& entry) { return entry.first == id; });
    if (it != listeners.end()) {
        listeners.erase(it);
        subscriberRemoved(element);
    }
}

KeepAliveLink ProviderContainer::keepAlive(const ProviderBase& provider) {
    Batch batch(*this);
    const auto element = elementFor(provider);
    ensureFresh(*element);
    // Not tied to a build, so the link holds across rebuilds until it is closed.
    return addLink(*element, false);
}

KeepAliveLink ProviderContainer::addLink(ElementBase& element, bool buildScoped) {
    auto state = std::make_shared<provider_detail::LinkState>();
    state->element = element.weak_from_this();
    ++element.m_keepAlive;
    if (buildScoped) {
        element.m_scope.links.push_back(state);
    }
    return KeepAliveLink(std::move(state));
}

void ProviderContainer::invalidate(const ProviderBase& provider) {
    Batch batch(*this);
    if (ElementBase* element = find(provider)) {
        invalidateElement(*element);
    }
}

void ProviderContainer::invalidate(const FamilyBase& family) {
    Batch batch(*this);
    // Collected first, since invalidating runs hooks that may create elements and so change the
    // map. Overridden members match too, being filed under their original provider.
    std::vector<std::shared_ptr<ElementBase>> members;
    for (const auto& [provider, element] : m_elements) {
        if (provider->family() == &family) {
            members.push_back(element);
        }
    }
    for (const auto& element : members) {
        invalidateElement(*element);
    }
}

void ProviderContainer::subscriberAdded(ElementBase& element) {
    runHooks(element.m_scope.onAddListener);
    // The flag is set when the count falls to zero, so the very first subscriber does not count as
    // a return.
    if (element.subscriberCount() == 1 && std::exchange(element.m_cancelled, false)) {
        runHooks(element.m_scope.onResume);
    }
}

void ProviderContainer::subscriberRemoved(ElementBase& element) {
    runHooks(element.m_scope.onRemoveListener);
    if (element.subscriberCount() == 0) {
        element.m_cancelled = true;
        runHooks(element.m_scope.onCancel);
        scheduleDisposeCheck(element);
    }
}

void ProviderContainer::scheduleDisposeCheck(ElementBase& element) {
    if (m_destroying || element.isDisposed() ||
        element.m_provider->lifetime() != Lifetime::AutoDispose) {
        return;
    }
    // Held weakly, as the element may be gone before the check runs. One queued call serves all
    // entries.
    m_disposeQueue.push_back(element.weak_from_this());
    if (!m_disposeCheckScheduled) {
        // Next turn, so a listener that goes and comes back within one turn keeps the value.
        m_disposeCheckScheduled = true;
        QMetaObject::invokeMethod(
            this, [this] { runDisposeChecks(); }, Qt::QueuedConnection);
    }
}

void ProviderContainer::runDisposeChecks() {
    Batch batch(*this);
    // Disposing one provider may free what it depended on: those join the queue and go in the
    // same pass.
    while (!m_disposeQueue.empty()) {
        const auto element = m_disposeQueue.back().lock();
        m_disposeQueue.pop_back();
        // Tested again, as a subscriber or link may have come since the element was queued.
        if (element && !element->isDisposed() && element->subscriberCount() == 0 &&
            element->m_keepAlive == 0 && !element->isBuilding()) {
            dispose(*element);
        }
    }
    // Cleared after the loop, so entries added during the pass do not schedule another call.
    m_disposeCheckScheduled = false;
}

void ProviderContainer::dispose(ElementBase& element) {
    // Erasing the map entry below drops the container's reference, and the steps after it still
    // use the element.
    const auto keep = element.shared_from_this();
    teardown(element);
    // Set before the dependencies are released, so handles already treat the element as gone when
    // the resulting hooks run.
    element.m_stage = ElementBase::Stage::Disposed;
    element.m_listeners.clear();
    for (const auto& dependency : std::exchange(element.m_dependencies, {})) {
        removeDependent(*dependency, element);
    }
    element.resumeWaiters();
    m_elements.erase(element.m_provider);
    for (const auto& observer : m_observers) {
        observer->didDisposeProvider(*element.m_provider);
    }
    // Refs, links and subscriptions can outlive the container; they test this pointer before using
    // it.
    element.m_container = nullptr;
}

void ProviderContainer::runHooks(const std::vector<std::function<void()>>& hooks) {
    // A hook may register hooks on the list it runs from.
    const auto copy = hooks; // NOLINT(performance-unnecessary-copy-initialization)
    for (const auto& hook : copy) {
        // One throwing hook must not keep the others, or the teardown around them, from finishing.
        try {
            hook();
        } catch (...) {
            qCWarning(lcProviders)
                << "a provider hook threw" << errorTypeName(std::current_exception());
        }
    }
}

void ProviderContainer::reportFailure(const ElementBase& element, const std::exception_ptr& error) {
    // The log gets the provider's name and the error type only; the exception itself goes to the
    // observers.
    qCDebug(lcProviders) << element.m_provider->name() << "failed:" << errorTypeName(error);
    for (const auto& observer : m_observers) {
        observer->providerDidFail(*element.m_provider, error);
    }
}
