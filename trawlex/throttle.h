#pragma once

#include "trawlex/tasks.h"

#include <atomic>
#include <cstdint>

namespace trawlex {

// Time as the throttle sees it; tests substitute their own.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time in nanoseconds.
    virtual int64_t now() = 0;
    // Sleeps `nanos`, or less when `stop` is raised first.
    virtual void sleep(int64_t nanos, StopFlag& stop) = 0;
};

// The monotonic system clock; sleeps end early when the run stops.
Clock& systemClock();

// Makes workers sleep so that they work only a fraction `duty` of the time.
class Throttle {
public:
    Throttle(double duty, Clock& clock, StopFlag& stop)
        : m_duty(duty)
        , m_clock(clock)
        , m_stop(stop) {}

    bool active() const { return m_duty < 1; }
    int64_t now() { return m_clock.now(); }
    // Called after each item: sleeps busy * (1/duty - 1), busy being the time since `start`.
    void pace(int64_t start);

    int64_t busyNanos() const { return m_busy.load(); }
    int64_t sleptNanos() const { return m_slept.load(); }
    int64_t sections() const { return m_sections.load(); }

private:
    double m_duty;
    Clock& m_clock;
    StopFlag& m_stop;
    std::atomic<int64_t> m_busy{0};
    std::atomic<int64_t> m_slept{0};
    std::atomic<int64_t> m_sections{0};
};

} // namespace trawlex
