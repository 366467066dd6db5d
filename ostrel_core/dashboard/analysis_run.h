#pragma once

// Rules of starting an analysis from the dashboard and of reacting to the result it files.

#include "ostrel_core/agent/agent_enums.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ostrel {

enum class AnalysisMode { folder, fullPc };

// The roots passed to the run: "/" for the whole device, the trimmed folder path for a folder;
// none (do not start) for an empty folder path.
std::optional<QStringList> analysisRoots(AnalysisMode mode,
                                         const std::optional<QString>& folderPath);

// What follows a newly filed analysis once the history providers are invalidated.
enum class AnalysisFiledNext {
    done,
    checkService, // read whether the service holds a completed analysis
};
AnalysisFiledNext analysisFiledNext(ScanStatus resultStatus, bool sessionHasCompletedAnalysis);

// After checkService: offer the no-valid-analysis dialog when the service holds no completed
// analysis or could not say (nullopt), unless the dialog is already open.
bool offerNoValidAnalysis(std::optional<bool> serviceHasCompletedAnalysis, bool dialogOpen);

} // namespace ostrel
