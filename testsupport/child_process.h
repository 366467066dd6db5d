#pragma once

// Children a test starts (a stand-in service, a bus daemon) end with the test however it ends:
// a crash or a time-out kill skips every destructor, and they would run on with parent 1.

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace testsupport {

// Call before `process.start()`. The kernel kills the child when the thread that started it
// ends, so start it from the test's main thread.
inline void endWithThisProcess(QProcess& process) {
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have gone between the fork and the line above.
        if (::getppid() != parent) {
            ::_exit(127);
        }
    });
}

} // namespace testsupport
