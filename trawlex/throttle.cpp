/*
 * Turns the time a worker was busy into a pause that keeps its share of work, and totals both.
 */
#include "trawlex/throttle.h"

#include "trawlex/seconds.h"

namespace trawlex {

namespace {

class SystemClock : public Clock {
public:
    int64_t now() override { return monotonicNanos(); }
    void sleep(int64_t nanos, StopFlag& stop) override {
        if (nanos > 0) {
            stop.waitFor(nanos);
        }
    }
};

} // namespace

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

void Throttle::pace(int64_t start) {
    if (!active()) {
        return;
    }
    const int64_t busy = m_clock.now() - start;
    // A duty of 0.25 gives the factor 3: 10 ms of work, 30 ms of pause.
    const auto pause = static_cast<int64_t>(static_cast<double>(busy) * (1 / m_duty - 1));
    // Measured, because a stop can cut the pause short.
    const int64_t before = m_clock.now();
    m_clock.sleep(pause, m_stop);
    m_busy.fetch_add(busy);
    m_slept.fetch_add(m_clock.now() - before);
    m_sections.fetch_add(1);
}

} // namespace trawlex
