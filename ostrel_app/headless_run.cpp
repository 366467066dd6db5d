#include "ostrel_app/headless_run.h"

namespace ostrel {

QCoro::Task<> runScheduledAnalysis(QString scheduleId) {
    Q_UNUSED(scheduleId);
    // The scheduled-analysis runner takes over here once it exists.
    co_return;
}

} // namespace ostrel
