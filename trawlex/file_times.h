#pragma once

#include <cstdint>
#include <optional>

#include <sys/stat.h>

namespace trawlex {

struct TimeStamp {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
};

struct FileTimes {
    TimeStamp mtime;
    std::optional<TimeStamp> change; // always known from a Linux stat record
    std::optional<TimeStamp> birth;  // stat does not carry it; never set here
};

FileTimes fileTimes(const struct stat& st);

// The later of the status-change and modification times, in real seconds.
double newestTimestamp(const struct stat& st);

} // namespace trawlex
