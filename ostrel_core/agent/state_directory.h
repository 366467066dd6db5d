#pragma once

#include <QString>

namespace ostrel {

// ".ostrel" under USERPROFILE, else HOME, else the current directory; created (with parents)
// on every call. Holds the analysis run lock and the logs of scheduled runs.
QString scheduledAnalysisStateDirectory();

} // namespace ostrel
