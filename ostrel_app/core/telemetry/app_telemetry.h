#pragma once

// The app's telemetry facade over the process-wide recorder: installation with the file sink,
// explicit events, the current screen and the end of a session.

#include "ostrel_core/telemetry/envelope.h"
#include "ostrel_core/telemetry/recorder.h"

#include <QCoro/QCoroTask>
#include <QString>

class QWindow;

#include <functional>
#include <optional>

namespace ostrel {

class NdjsonFileSink;

struct AppLogLocation {
    std::optional<QString> directory;
    QString directoryScope; // "shared_home", "no_home" or "unwritable"
    qint64 maxBytes = 8388608;
    int maxFiles = 5;
};

class AppTelemetry {
public:
    // Once per process; later calls do nothing.
    static QCoro::Task<> install();
    static bool isInstalled();
    // Desktop windows seldom report the application hidden: a minimised window counts as hidden
    // (its session ends), showing it again as resumed.
    static void attachWindow(QWindow* window);
    // The window was closed: "hidden", then the session ends; completes once the shipper is done.
    static QCoro::Task<> windowClosed();

    static void emitEvent(const QString& name, const TelemetryAttributes& attributes = {},
                          std::optional<TelemetryLevel> level = std::nullopt,
                          const QString& outcome = QString());
    // An explicit action ("dashboard.analysis.start", ...).
    static void tap(const QString& targetId);
    static QCoro::Task<> flush();
    // Flush, start a new file and ship the finished ones (when the shipper registered its hook).
    static QCoro::Task<> endSession();

    static std::optional<QString> logFile();
    static std::optional<QString> logDirectory();
    static AppLogLocation resolveLogLocation();

    static QString currentScreen();
    static void setCurrentScreen(const QString& screen);

    static void setSessionEndHook(std::function<QCoro::Task<>()> hook);

    // Tests: forget the installation (sink, hook, screen, timers).
    static void resetForTests();
};

} // namespace ostrel
