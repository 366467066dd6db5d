/*
 * Turns a stat record into time values: fileTimes keeps seconds and nanoseconds as separate
 * integers, so nothing is rounded, while newestTimestamp folds them into one double.
 */
#include "trawlex/file_times.h"

#include "trawlex/seconds.h"

#include <algorithm>

namespace trawlex {

FileTimes fileTimes(const struct stat& st) {
    FileTimes times;
    times.mtime = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    times.change = TimeStamp{st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    return times;
}

double newestTimestamp(const struct stat& st) {
    return std::max(secondsOf(st.st_ctim.tv_sec, st.st_ctim.tv_nsec),
                    secondsOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
}

} // namespace trawlex
