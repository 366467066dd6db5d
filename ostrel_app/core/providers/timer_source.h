#pragma once

#include "ostrel_app/core/providers/provider.h"

#include <chrono>
#include <functional>
#include <memory>

// A pending one-shot call; destroying it cancels the call.
class ScheduledCall {
public:
    virtual ~ScheduledCall() = default;
};

// Where timed policies get their timers, so tests can move time on without waiting.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds delay,
                                                     std::function<void()> callback) = 0;
};

// Real timers on the event loop.
class QtTimerSource final : public TimerSource {
public:
    std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds delay,
                                             std::function<void()> callback) override;
};

// Qt timers by default; tests override it with a manual clock.
extern const Provider<std::shared_ptr<TimerSource>> timerSourceProvider;
