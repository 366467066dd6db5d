#pragma once

#include <cstdint>

namespace trawlex {

// Seconds since the epoch as a real: seconds + nanoseconds / 10^9.
double secondsOf(int64_t seconds, int64_t nanoseconds);

// A duration in nanoseconds as real seconds.
double nanosToSeconds(int64_t nanoseconds);

// Monotonic clock in nanoseconds.
int64_t monotonicNanos();

} // namespace trawlex
