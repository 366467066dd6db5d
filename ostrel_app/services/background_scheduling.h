#pragma once

// Whether analyses can run while the app is closed on this platform.

#include <QCoro/QCoroTask>
#include <QString>

namespace ostrel {

enum class ClosedAppRuns { ready, retrying, needsApproval, unavailable };

QString toString(ClosedAppRuns value);

class BackgroundScheduling {
public:
    // Linux: systemd user timers need nothing more, so always ready. Platforms without a
    // closed-app runner here report unavailable.
    static QCoro::Task<ClosedAppRuns> sync();
    // Opens the system page where background runs are approved; nothing to open on Linux.
    static void openApprovalSettings();
};

} // namespace ostrel
