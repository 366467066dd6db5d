#pragma once

#include <QCoro/QCoroTask>

namespace ostrel {

// The Windows task-scheduler counterpart of LinuxScheduledTask. Only re-pointing is called at
// start-up; there is no Windows implementation yet, so it does nothing on every platform.
class WindowsScheduledTask {
public:
    static QCoro::Task<> repointExisting() { co_return; }
};

} // namespace ostrel
