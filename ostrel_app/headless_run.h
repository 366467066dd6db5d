#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace ostrel {

// One scheduled analysis without a window. Completes when the run has ended, whatever its
// outcome; the run writes its own log.
QCoro::Task<> runScheduledAnalysis(QString scheduleId);

} // namespace ostrel
