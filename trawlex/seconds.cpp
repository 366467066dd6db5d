/*
 * Converts second and nanosecond counts to real seconds and reads the monotonic clock, whose
 * readings are meaningful only as differences between two calls.
 */
#include "trawlex/seconds.h"

#include <time.h>

namespace trawlex {

double secondsOf(int64_t seconds, int64_t nanoseconds) {
    return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
}

double nanosToSeconds(int64_t nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e9;
}

int64_t monotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace trawlex
