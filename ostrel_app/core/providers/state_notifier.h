#pragma once

#include "ostrel_app/core/providers/async_guard.h"

#include <QObject>

#include <functional>
#include <utility>

// Base of every state holder served by a NotifierProvider. The container creates it in the
// provider's build and disposes it with the provider (ending its liveness, then deleting it later
// so that a method still on the stack can return).
class StateNotifierBase : public QObject {
    Q_OBJECT
public:
    explicit StateNotifierBase(QObject* parent = nullptr)
        : QObject(parent) {}

    // False once the container disposed this holder. Check it (or a token) after every co_await.
    bool isMounted() const { return m_liveness.isAlive(); }
    // For coroutines that must not touch `this` before knowing it is still alive.
    LivenessToken aliveToken() const { return m_liveness.token(); }

    // Container use only.
    void attachPublisher(std::function<void()> publisher) { m_publish = std::move(publisher); }
    void detachFromContainer() {
        m_publish = nullptr;
        m_liveness.end();
    }

protected:
    void publish() const {
        if (m_publish) {
            m_publish();
        }
    }

private:
    std::function<void()> m_publish;
    Liveness m_liveness;
};

// A state holder that publishes a new state record for every change. Listeners and dependent
// providers see each state that differs (by ==, when the state type has it) from the last one.
template <typename S> class StateNotifier : public StateNotifierBase {
public:
    using State = S;

    explicit StateNotifier(S initial, QObject* parent = nullptr)
        : StateNotifierBase(parent)
        , m_state(std::move(initial)) {}

    const S& state() const { return m_state; }

protected:
    // Ignored once the holder is disposed, so a late result cannot resurrect old state.
    void setState(S next) {
        if (!isMounted()) {
            return;
        }
        m_state = std::move(next);
        publish();
    }

private:
    S m_state;
};
