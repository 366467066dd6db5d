/*
 * Implements the typed half of the providers: each kind describes how to build a value and has a
 * nested Element, made by createElement(), that holds the value for one container. The container
 * decides when an element builds; build() runs the provider's function with a Ref and reports
 * whether watchers must be told. Futures and state holders can also change later and then push
 * through publishChange(). The templates at the end reach elements by static casts that rely on
 * createElement() having made them, and their batches delay rebuilds until the outermost call
 * ends.
 */
#pragma once

// The provider kinds: Provider<T> (a computed value), FutureProvider<T> (a value computed by a
// coroutine, seen as AsyncValue<T>), NotifierProvider<N> (a state holder publishing states) and
// Family<P, Arg> (one provider per argument). See ARCHITECTURE.md for how to declare and use them.

#include "ostrel_app/core/providers/async_value.h"
#include "ostrel_app/core/providers/provider_container.h"
#include "ostrel_app/core/providers/state_notifier.h"

#include <QCoro/QCoroTask>

#include <concepts>
#include <map>

namespace provider_detail {
template <typename T> bool sameValue(const T& a, const T& b) {
    // Types without operator== count as different each time, so storing one notifies watchers even
    // when nothing in it changed.
    if constexpr (std::equality_comparable<T>) {
        return a == b;
    } else {
        return false;
    }
}

[[noreturn]] inline void throwMustOverride(const QString& name) {
    throw MustOverrideError(name.toStdString() + " must be overridden at start-up");
}
} // namespace provider_detail

// Marks a provider that only start-up can supply (see Provider's constructor).
struct MustOverride {};

// Stores a value of type V (or the error its build threw).
template <typename V> class ValueElement : public ElementBase {
public:
    using ElementBase::ElementBase;

    // The value; rethrows the build's error.
    const V& value() const {
        // The error goes first: storeError() leaves the last good value in m_value, and a reader
        // must not get it as if the build had worked.
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        if (!m_value) {
            throw std::logic_error("provider has no value yet");
        }
        return *m_value;
    }
    ProviderValueInfo valueInfo() const override { return {}; }

protected:
    // True when watchers must hear of it: a first value, a value after an error, or a different
    // one. Storing 3 over 3 gives false, storing 3 after a failure gives true. The comparison has
    // to come before the move.
    bool store(V value) {
        const bool changed = !m_value || m_error || !provider_detail::sameValue(*m_value, value);
        m_value = std::move(value);
        m_error = nullptr;
        return changed;
    }
    BuildOutcome storeError(std::exception_ptr error) {
        m_error = error;
        return {true, error};
    }
    void deliver(const std::function<void(const void*)>& listener) const override {
        // Subscriptions made without a callback arrive as an empty function, and a failed build
        // has no value to hand over; both are skipped.
        if (listener && m_value && !m_error) {
            listener(&*m_value);
        }
    }

    std::optional<V> m_value;
    std::exception_ptr m_error;
};

// A value computed from other providers on first use.
template <typename T> class Provider : public ProviderBase {
public:
    using Value = T;
    using Result = T;
    using Build = std::function<T(Ref)>;

    class Element : public ValueElement<T> {
    public:
        using ValueElement<T>::ValueElement;

    protected:
        // An exception becomes the element's stored result, so the container can finish its
        // bookkeeping and readers get the error from value().
        typename ValueElement<T>::BuildOutcome build(Ref ref) override {
            try {
                // The builder is the provider that created this element, so under an override the
                // replacement's function runs.
                const auto& p = static_cast<const Provider&>(this->builder());
                return {this->store(p.m_build(std::move(ref))), nullptr};
            } catch (...) {
                return this->storeError(std::current_exception());
            }
        }
    };

    Provider(QString name, Build build, Lifetime lifetime = Lifetime::AutoDispose)
        : ProviderBase(std::move(name), lifetime)
        , m_build(std::move(build)) {}
    // A provider whose value only start-up supplies: reading it without an override fails.
    Provider(QString name, MustOverride, Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(std::move(name), lifetime)
        , m_build([n = this->name()](Ref) -> T { provider_detail::throwMustOverride(n); }) {}

    Override overrideWithValue(T value) const {
        return overrideWith([value](Ref) { return value; });
    }
    // The override points at this object's address, so only this provider is replaced; the
    // replacement takes over its name and lifetime.
    Override overrideWith(Build build) const {
        return {this, std::make_shared<Provider>(name(), std::move(build), lifetime()), nullptr};
    }
    std::shared_ptr<ElementBase> createElement() const override {
        return std::make_shared<Element>(*this);
    }

private:
    Build m_build;
};

// A value computed by a coroutine. Watchers see AsyncValue<T>: loading, data or error, keeping
// the previous value while a rebuild runs. A result of a build that was invalidated is ignored.
template <typename T> class FutureProvider : public ProviderBase {
public:
    using Value = AsyncValue<T>;
    using Result = QCoro::Task<T>;
    using Task = QCoro::Task<T>;
    using Build = std::function<QCoro::Task<T>(Ref)>;

    class Element : public ValueElement<AsyncValue<T>> {
    public:
        using ValueElement<AsyncValue<T>>::ValueElement;
        using BuildOutcome = typename ValueElement<AsyncValue<T>>::BuildOutcome;

        // An element without a state counts as loading, so settle() waits instead of reading
        // nothing.
        bool isLoading() const override { return !this->m_value || this->m_value->isLoading(); }
        ProviderValueInfo valueInfo() const override {
            if (!this->m_value) {
                return {true, true, false, false};
            }
            const auto& v = *this->m_value;
            return {true, v.isLoading(), v.hasValue(), v.hasError()};
        }

        // Waits until the load settles; `link` keeps the provider alive meanwhile.
        static QCoro::Task<T> settle(KeepAliveLink link, std::shared_ptr<ElementBase> element) {
            // Checked again after each wake-up: by the time the event loop resumes this coroutine
            // the provider may be loading anew or be disposed, and in the latter case refresh()
            // throws.
            for (;;) {
                ElementBase::refresh(*element);
                if (!element->isLoading()) {
                    break;
                }
                const ElementBase::Settled settled{element}; // g++ 12: no braced list in co_await
                co_await settled;
            }
            // From here the shared pointer alone keeps the state readable, even if the provider is
            // disposed once the link is gone.
            link.close();
            const AsyncValue<T>& state = static_cast<const Element&>(*element).value();
            // Tested before the value because a failed reload holds both.
            if (state.hasError()) {
                std::rethrow_exception(state.error());
            }
            T result = state.value();
            co_return result;
        }

    protected:
        // The state turns to loading before the function runs and keeps the old value: 5 becomes 5
        // plus loading. The function may finish at once, wait, or throw before it returns a task;
        // complete() takes the result in all three cases.
        BuildOutcome build(Ref ref) override {
            const auto& p = static_cast<const FutureProvider&>(this->builder());
            this->m_value = this->m_value ? this->m_value->reloading() : AsyncValue<T>::loading();
            m_syncError = nullptr;
            // The container raises the build number at each teardown and each build, so this copy
            // tells a late result from a current one.
            const std::uint64_t id = this->buildId();
            auto self = std::static_pointer_cast<Element>(this->shared_from_this());
            try {
                // The returned task is not kept: the coroutine goes on by itself and holds the
                // element only weakly, so a slow load does not by itself keep a dropped provider
                // in memory.
                drive(self, id, p.m_build(std::move(ref)));
            } catch (...) {
                complete(id, std::nullopt, std::current_exception());
            }
            // Always a change, since the state went at least to loading. An error raised inside
            // the build is handed to rebuild(), which reports it once.
            return {true, std::exchange(m_syncError, nullptr)};
        }
        // Works only while a load runs: it drops the old value and error and leaves plain loading.
        // A settled state stays as it is.
        void forgetPrevious() override {
            if (this->m_value && this->m_value->isLoading()) {
                this->m_value = AsyncValue<T>::loading();
            }
        }

    private:
        static QCoro::Task<> drive(std::weak_ptr<Element> weak, std::uint64_t id,
                                   QCoro::Task<T> task) {
            std::optional<T> value;
            std::exception_ptr error;
            // Nobody awaits this coroutine, so an exception leaving it would be lost; it is
            // carried to complete() like a value.
            try {
                value.emplace(co_await std::move(task));
            } catch (...) {
                error = std::current_exception();
            }
            if (const auto self = weak.lock()) {
                self->complete(id, std::move(value), error);
            }
        }

        void complete(std::uint64_t id, std::optional<T> value, std::exception_ptr error) {
            if (this->isDisposed() || id != this->buildId()) {
                return; // a result of a build that is no longer current
            }
            // A failed reload keeps the last value beside the error: 5, then a failure, makes
            // hasValue() and hasError() both true.
            std::optional<T> previous;
            if (this->m_value) {
                previous = this->m_value->valueOrNone();
            }
            this->m_value = value ? AsyncValue<T>::data(std::move(*value))
                                  : AsyncValue<T>::error(error, std::move(previous));
            // Inside build() a publishChange() would do nothing, so the error waits in m_syncError
            // and rebuild() announces the state afterwards.
            if (this->isBuilding()) {
                m_syncError = error;
            } else {
                this->publishChange(error);
            }
            this->resumeWaiters();
        }

        std::exception_ptr m_syncError;
    };

    FutureProvider(QString name, Build build, Lifetime lifetime = Lifetime::AutoDispose)
        : ProviderBase(std::move(name), lifetime)
        , m_build(std::move(build)) {}

    Override overrideWithValue(T value) const {
        // The task finishes without suspending, so the value is stored during the build and a
        // reader does not meet a loading state first.
        return overrideWith([value](Ref) { return ready(value); });
    }
    Override overrideWith(Build build) const {
        return {this, std::make_shared<FutureProvider>(name(), std::move(build), lifetime()),
                nullptr};
    }
    std::shared_ptr<ElementBase> createElement() const override {
        return std::make_shared<Element>(*this);
    }

private:
    static QCoro::Task<T> ready(T value) { co_return value; }
    Build m_build;
};

// A state holder N (derived from StateNotifier<S>) created by the build. Watchers see its state;
// `notifier()` reaches the holder itself to call its intents.
template <typename N> class NotifierProvider : public ProviderBase {
public:
    using Notifier = N;
    using Value = typename N::State;
    using Result = std::unique_ptr<N>;
    using Build = std::function<std::unique_ptr<N>(Ref)>;

    class Element : public ValueElement<Value> {
    public:
        using ValueElement<Value>::ValueElement;
        using BuildOutcome = typename ValueElement<Value>::BuildOutcome;
        ~Element() override { Element::releaseBuild(true); }

        // The pointer is null between a teardown and the next build, so callers bring the element
        // up to date first.
        N& notifier() const {
            this->value(); // rethrows a failed build
            return *m_notifier;
        }

    protected:
        BuildOutcome build(Ref ref) override {
            try {
                const auto& p = static_cast<const NotifierProvider&>(this->builder());
                std::unique_ptr<N> created = p.m_build(std::move(ref));
                if (!created) {
                    throw std::logic_error(this->provider().name().toStdString() +
                                           " built no state holder");
                }
                // The element owns the holder from here on. The pointer is set before the
                // publisher is attached because the publisher reads the state through it.
                m_notifier = created.release();
                m_notifier->attachPublisher([this] {
                    if (this->store(m_notifier->state())) {
                        this->publishChange();
                    }
                });
                return {this->store(m_notifier->state()), nullptr};
            } catch (...) {
                return this->storeError(std::current_exception());
            }
        }
        // deleteLater() lets a holder whose own state change led to this teardown return from its
        // method first. While the container is being destroyed there may be no further turn of the
        // event loop, so the holder is deleted at once. With the pointer swapped out first, a
        // second call does nothing.
        void releaseBuild(bool immediately) override {
            if (N* old = std::exchange(m_notifier, nullptr)) {
                old->detachFromContainer();
                if (immediately) {
                    delete old;
                } else {
                    old->deleteLater();
                }
            }
        }

    private:
        N* m_notifier = nullptr;
    };

    NotifierProvider(QString name, Build build, Lifetime lifetime = Lifetime::AutoDispose)
        : ProviderBase(std::move(name), lifetime)
        , m_build(std::move(build)) {}

    Override overrideWith(Build build) const {
        return {this, std::make_shared<NotifierProvider>(name(), std::move(build), lifetime()),
                nullptr};
    }
    std::shared_ptr<ElementBase> createElement() const override {
        return std::make_shared<Element>(*this);
    }

private:
    Build m_build;
};

// One provider of kind P per argument. The build takes (Ref, Arg), both by value. Arg needs
// operator< (`auto operator<=>(const X&) const = default;` on a record will do). Members share
// the family's name: the argument never reaches logs or telemetry.
template <typename P, typename Arg> class Family : public FamilyBase {
public:
    using Build = std::function<typename P::Result(Ref, Arg)>;

    Family(QString name, Build build, Lifetime lifetime = Lifetime::AutoDispose)
        : FamilyBase(std::move(name), lifetime)
        , m_build(std::move(build)) {}

    // The container finds elements by the provider's address, so equal arguments must give the
    // same object; the unique_ptr keeps that address fixed.
    const P& operator()(const Arg& arg) const {
        auto it = m_members.find(arg);
        if (it == m_members.end()) {
            it = m_members.emplace(arg, std::make_unique<Member>(*this, arg)).first;
        }
        return *it->second;
    }

    // Replaces the build of every member in one container.
    Override overrideWith(Build build) const {
        return {this, nullptr, std::make_shared<Family>(name(), std::move(build), lifetime())};
    }

private:
    class Member : public P {
    public:
        // The build captures the family by reference, which holds because the family owns its
        // members.
        Member(const Family& family, const Arg& arg)
            : P(
                  family.name(),
                  [&family, arg](Ref ref) { return family.m_build(std::move(ref), arg); },
                  family.lifetime())
            , m_arg(arg) {
            this->m_family = &family;
        }
        // Finds the replacement's provider for the same argument. The cast holds because
        // overrideWith() creates a family of this same type.
        const ProviderBase* memberIn(const FamilyBase& replacement) const override {
            return &static_cast<const Family&>(replacement)(m_arg);
        }

    private:
        Arg m_arg;
    };

    Build m_build;
    // Members are created on first use and live as long as the family (a handful of bytes each).
    mutable std::map<Arg, std::unique_ptr<Member>> m_members;
};

template <typename T, typename Arg> using ProviderFamily = Family<Provider<T>, Arg>;
template <typename T, typename Arg> using FutureProviderFamily = Family<FutureProvider<T>, Arg>;
template <typename N, typename Arg> using NotifierProviderFamily = Family<NotifierProvider<N>, Arg>;

// --- container and ref operations ------------------------------------------------------------

template <typename P> typename P::Value ProviderContainer::read(const P& provider) {
    Batch batch(*this);
    const auto element = freshElement(provider);
    // The result is copied before the batch closes, so rebuilds run by its flush do not affect
    // what the caller gets.
    return static_cast<const typename P::Element&>(*element).value();
}

template <typename P>
ProviderSubscription
ProviderContainer::listen(const P& provider, std::function<void(const typename P::Value&)> onChange,
                          bool fireImmediately) {
    Batch batch(*this);
    const auto element = elementFor(provider);
    ensureFresh(*element);
    // Listeners of all value types are stored in one form; deliver() passes a pointer to this
    // provider's Value, which makes the cast back valid.
    std::function<void(const void*)> listener = [onChange = std::move(onChange)](const void* v) {
        onChange(*static_cast<const typename P::Value*>(v));
    };
    auto subscription = addListener(*element, listener);
    // Goes through deliver(), so after a failed build nothing is called or thrown here, and the
    // listener first hears the next good value.
    if (fireImmediately) {
        element->deliver(listener);
    }
    return subscription;
}

// Hands out a reference without keeping the provider alive: an auto-dispose holder with no
// subscribers or links can be gone after the next turn of the event loop, so do not store it.
template <typename P> typename P::Notifier& ProviderContainer::notifier(const P& provider) {
    Batch batch(*this);
    const auto element = freshElement(provider);
    return static_cast<const typename P::Element&>(*element).notifier();
}

template <typename P> auto ProviderContainer::future(const P& provider) -> typename P::Task {
    Batch batch(*this);
    // The link is taken before the wait starts, otherwise an unwatched provider could be disposed
    // while its load runs.
    KeepAliveLink link = keepAlive(provider);
    return P::Element::settle(std::move(link), elementFor(provider));
}

template <typename P> typename P::Value Ref::watch(const P& provider) const {
    const auto self = alive();
    ProviderContainer& c = *self->m_container;
    ProviderContainer::Batch batch(c);
    // A coroutine that runs on after its build was replaced still gets a value, but must not add
    // dependencies to the newer build.
    if (!isCurrent()) {
        return c.read(provider);
    }
    const auto dependency = c.elementFor(provider);
    c.ensureFresh(*dependency);
    // Recorded before value() can rethrow: a build that fails because its dependency failed is
    // then marked dirty when that one recovers.
    c.addDependency(*self, *dependency);
    return static_cast<const typename P::Element&>(*dependency).value();
}

template <typename P> typename P::Value Ref::read(const P& provider) const {
    return container().read(provider);
}

template <typename P>
void Ref::listen(const P& provider, std::function<void(const typename P::Value&)> onChange,
                 bool fireImmediately) const {
    auto subscription = container().listen(provider, std::move(onChange), fireImmediately);
    // The build scope owns the subscription, so it ends at the next teardown. A change calls
    // onChange and does not rebuild this provider.
    if (const auto self = current()) {
        self->m_scope.subscriptions.push_back(std::move(subscription));
    }
}

template <typename P> typename P::Notifier& Ref::notifier(const P& provider) const {
    return container().notifier(provider);
}

template <typename P> auto Ref::future(const P& provider) const -> typename P::Task {
    const auto self = alive();
    ProviderContainer& c = *self->m_container;
    if (!isCurrent()) {
        return c.future(provider);
    }
    ProviderContainer::Batch batch(c);
    const auto dependency = c.elementFor(provider);
    c.ensureFresh(*dependency);
    c.addDependency(*self, *dependency);
    // An empty link is enough, as the dependency just added counts as a subscriber. It also means
    // that the step from loading to data dirties this provider: the waiting build is dropped, and
    // the next one finds the value settled without waiting.
    return P::Element::settle(KeepAliveLink(), dependency);
}
