/*
 * Answers from the build target alone: desktop Linux reports ready, while Android and the other
 * platforms report unavailable, so sync() does no I/O and never yields retrying or needsApproval.
 * Values outside the named cases print as "unavailable".
 */
#include "ostrel_app/services/background_scheduling.h"

namespace ostrel {

QString toString(ClosedAppRuns value) {
    switch (value) {
    case ClosedAppRuns::ready:
        return QStringLiteral("ready");
    case ClosedAppRuns::retrying:
        return QStringLiteral("retrying");
    case ClosedAppRuns::needsApproval:
        return QStringLiteral("needsApproval");
    case ClosedAppRuns::unavailable:
        break;
    }
    return QStringLiteral("unavailable");
}

QCoro::Task<ClosedAppRuns> BackgroundScheduling::sync() {
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    co_return ClosedAppRuns::ready;
#else
    co_return ClosedAppRuns::unavailable;
#endif
}

void BackgroundScheduling::openApprovalSettings() {}

} // namespace ostrel
