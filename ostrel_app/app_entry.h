#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

namespace ostrel {

// The id of the first "--scheduled-analysis-id=" argument, trimmed; none when absent or blank.
std::optional<QString> scheduledAnalysisId(const QStringList& args);

// The process entry: a headless scheduled run or the interactive app. Returns the exit status.
int runMain(int argc, char** argv);

// Runs the interactive start-up inside the event loop. An exception is reported as a fatal error
// (source "zone") and ends the loop with status 1: the app must not run on without a window.
QCoro::Task<> runStartUp(std::function<QCoro::Task<>()> startUp);

} // namespace ostrel
