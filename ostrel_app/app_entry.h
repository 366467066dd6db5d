#pragma once

#include <QStringList>
#include <optional>

namespace ostrel {

// The id of the first "--scheduled-analysis-id=" argument, trimmed; none when absent or blank.
std::optional<QString> scheduledAnalysisId(const QStringList& args);

// The process entry: a headless scheduled run or the interactive app. Returns the exit status.
int runMain(int argc, char** argv);

} // namespace ostrel
