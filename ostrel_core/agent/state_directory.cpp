/*
 * Picks the state folder from the environment, treating a variable that is set but empty like an
 * unset one.
 */
#include "ostrel_core/agent/state_directory.h"

#include <QDir>

namespace ostrel {

QString scheduledAnalysisStateDirectory() {
    QString base = qEnvironmentVariable("USERPROFILE");
    if (base.isEmpty()) {
        base = qEnvironmentVariable("HOME");
    }
    if (base.isEmpty()) {
        base = QDir::currentPath();
    }
    const QString path = QDir(base).filePath(QStringLiteral(".ostrel"));
    QDir().mkpath(path);
    return path;
}

} // namespace ostrel
