/*
 * Scheduled calls wait in a map keyed by a rising id, with due times measured on a clock that
 * starts at zero. The source owns the map and each handle holds only a weak reference, so
 * destroying a handle cancels its call, and a handle may outlive the source. Advancing the clock
 * takes due calls out of the map one by one and runs them.
 */
#pragma once

// A TimerSource whose time moves only when the test says so.

#include "ostrel_app/core/providers/timer_source.h"

#include <map>
#include <memory>

namespace testsupport {

class ManualTimerSource final : public TimerSource {
public:
    std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds delay,
                                             std::function<void()> callback) override {
        const std::uint64_t id = m_nextId++;
        m_calls->emplace(id, Call{m_now + delay, std::move(callback)});
        return std::make_unique<Handle>(m_calls, id);
    }

    // Moves the clock on, running every call that falls due, in due order.
    void advance(std::chrono::milliseconds by) {
        const auto until = m_now + by;
        for (;;) {
            auto next = m_calls->end();
            for (auto it = m_calls->begin(); it != m_calls->end(); ++it) {
                // The strict comparison keeps the lowest id among equal due times, so ties run in
                // scheduling order.
                if (it->second.due <= until &&
                    (next == m_calls->end() || it->second.due < next->second.due)) {
                    next = it;
                }
            }
            if (next == m_calls->end()) {
                break;
            }
            // A callback sees its own due time: in an advance from 0 to 100, a call run at 30 that
            // schedules another 50 later puts it at 80, still inside this advance.
            m_now = next->second.due;
            auto callback = std::move(next->second.callback);
            // Erased before running, so the callback may destroy its own handle or schedule more
            // calls.
            m_calls->erase(next);
            callback();
        }
        m_now = until;
    }

    std::size_t pendingCalls() const { return m_calls->size(); }

private:
    struct Call {
        std::chrono::milliseconds due;
        std::function<void()> callback;
    };
    using Calls = std::map<std::uint64_t, Call>;
    class Handle final : public ScheduledCall {
    public:
        Handle(std::weak_ptr<Calls> calls, std::uint64_t id)
            : m_calls(std::move(calls))
            , m_id(id) {}
        ~Handle() override {
            if (const auto calls = m_calls.lock()) {
                calls->erase(m_id);
            }
        }

    private:
        std::weak_ptr<Calls> m_calls;
        std::uint64_t m_id;
    };

    std::shared_ptr<Calls> m_calls = std::make_shared<Calls>();
    std::chrono::milliseconds m_now{0};
    std::uint64_t m_nextId = 1;
};

} // namespace testsupport
