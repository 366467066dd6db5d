#pragma once

// Reports errors nobody handled as "app.error.uncaught": what escapes the guarded entry, QML
// engine errors, Qt critical/fatal messages and std::terminate. Only type names are recorded,
// never messages (they may carry user data or tokens).

#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QQmlEngine;

namespace ostrel {

class TelemetryErrorReporter {
public:
    // Runs body; an exception escaping it is reported (source "zone", fatal) and the result is 1.
    static int runGuarded(const std::function<int()>& body);
    // Installs the Qt message handler (critical and fatal) and the terminate handler; each
    // reports first, then hands over to what was installed before.
    static void install();
    // QML engine warnings and errors (source "qml").
    static void attachEngine(QQmlEngine* engine);

    static void report(const std::exception_ptr& error, const QString& source,
                       const std::optional<QString>& library = std::nullopt,
                       const std::optional<QString>& context = std::nullopt, bool fatal = false);
    static void reportType(const QString& errorType, const QString& source,
                           const std::optional<QString>& library,
                           const std::optional<QString>& context, bool fatal);
};

} // namespace ostrel
