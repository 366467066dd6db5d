#pragma once

#include <QPointer>

namespace ostrel {

// The busy/liveness ritual of an object's awaited actions, in one place. Construction marks the
// owner busy and announces it; after each co_await, alive() says whether the owner still exists;
// when the scope ends — returned, thrown, or the coroutine destroyed mid-wait — a living owner
// that is still marked busy is marked idle and announced again. done() clears the mark silently,
// for callers that announce their result themselves; keepBusy() leaves the owner busy, for one
// that is finished with (a dialog closing keeps its wait on screen through its exit).
template <typename Owner> class AwaitGuard {
public:
    using Flag = bool Owner::*;
    using Signal = void (Owner::*)();

    AwaitGuard(Owner* owner, Flag busy, Signal changed)
        : m_owner(owner)
        , m_busy(busy)
        , m_changed(changed) {
        owner->*m_busy = true;
        (owner->*m_changed)();
    }
    AwaitGuard(const AwaitGuard&) = delete;
    AwaitGuard& operator=(const AwaitGuard&) = delete;
    ~AwaitGuard() {
        if (m_owner && !m_keepBusy && m_owner->*m_busy) {
            m_owner->*m_busy = false;
            (m_owner.data()->*m_changed)();
        }
    }

    bool alive() const { return !m_owner.isNull(); }
    void done() {
        if (m_owner) {
            m_owner->*m_busy = false;
        }
    }
    void keepBusy() { m_keepBusy = true; }

private:
    QPointer<Owner> m_owner;
    Flag m_busy;
    Signal m_changed;
    bool m_keepBusy = false;
};

} // namespace ostrel
