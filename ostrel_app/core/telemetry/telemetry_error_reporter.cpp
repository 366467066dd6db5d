/*
 * Turns errors that nobody caught into telemetry events. Guarded code, the Qt message handler, the
 * terminate handler and QML engine warnings all end in one function that builds the event. A
 * per-thread flag set during that function stops a report from triggering another. Fatal paths
 * also flush at once, because the process may not live until the next timed flush.
 */
#include "ostrel_app/core/telemetry/telemetry_error_reporter.h"

#include "ostrel_app/core/telemetry/app_telemetry.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQmlError>
#include <QThread>

namespace ostrel {

namespace {

QtMessageHandler g_previousHandler = nullptr;
std::terminate_handler g_previousTerminate = nullptr;
bool g_installed = false;
// A report may itself log (a failing sink); never report from inside a report.
thread_local bool t_reporting = false;

// False while no application object exists. The two handlers can run on any thread, but a report
// reads the current screen, which has no lock, so they report only from the main thread.
bool onMainThread() {
    const auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void flushNow() {
    // File appends are synchronous inside the sink's flush, so this finishes before returning.
    [[maybe_unused]] auto task = AppTelemetry::flush();
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && !t_reporting && onMainThread()) {
        const QString category =
            context.category ? QString::fromLatin1(context.category) : QStringLiteral("default");
        TelemetryErrorReporter::reportType(
            type == QtFatalMsg ? QStringLiteral("QtFatalMsg") : QStringLiteral("QtCriticalMsg"),
            QStringLiteral("qt_message"), category, std::nullopt, type == QtFatalMsg);
        if (type == QtFatalMsg) {
            // Qt ends the process after a fatal message, so the event has to be written before
            // this handler returns.
            flushNow();
        }
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

void terminateHandler() {
    if (!t_reporting && onMainThread()) {
        TelemetryErrorReporter::report(std::current_exception(), QStringLiteral("terminate"),
                                       std::nullopt, std::nullopt, true);
        flushNow();
    }
    if (g_previousTerminate) {
        g_previousTerminate();
    }
    // Reached when there was no earlier handler or it returned. A terminate handler must not
    // return to its caller.
    std::abort();
}

} // namespace

int TelemetryErrorReporter::runGuarded(const std::function<int()>& body) {
    try {
        return body();
    } catch (...) {
        report(std::current_exception(), QStringLiteral("zone"), std::nullopt, std::nullopt, true);
        flushNow();
        return 1;
    }
}

void TelemetryErrorReporter::install() {
    // A second installation would store messageHandler as its own predecessor, and the next
    // message would then recurse without end.
    if (g_installed) {
        return;
    }
    g_installed = true;
    g_previousHandler = qInstallMessageHandler(messageHandler);
    g_previousTerminate = std::set_terminate(terminateHandler);
}

void TelemetryErrorReporter::attachEngine(QQmlEngine* engine) {
    if (!engine) {
        return;
    }
    // The engine is also the context object, so the connection ends with it.
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors) {
            // The file and line say where; the description may quote user data.
            const QString where =
                error.url().isLocalFile()
                    ? error.url().fileName()
                    : error.url().toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
            reportType(QStringLiteral("QQmlError"), QStringLiteral("qml"), QStringLiteral("qml"),
                       QStringLiteral("%1:%2").arg(where).arg(error.line()), false);
        }
    });
}

void TelemetryErrorReporter::report(const std::exception_ptr& error, const QString& source,
                                    const std::optional<QString>& library,
                                    const std::optional<QString>& context, bool fatal) {
    reportType(errorTypeName(error), source, library, context, fatal);
}

void TelemetryErrorReporter::reportType(const QString& errorType, const QString& source,
                                        const std::optional<QString>& library,
                                        const std::optional<QString>& context, bool fatal) {
    // If emitting the event logs a critical message on this thread, messageHandler sees the flag
    // and only passes the message on.
    if (t_reporting) {
        return;
    }
    t_reporting = true;
    TelemetryAttributes attributes;
    attributes.append({QStringLiteral("error_type"), errorType});
    attributes.append({QStringLiteral("source"), source});
    // An absent library or context is sent as an invalid QVariant, so the event carries the same
    // keys in each case.
    attributes.append({QStringLiteral("library"), library ? QVariant(*library) : QVariant()});
    attributes.append({QStringLiteral("context"), context ? QVariant(*context) : QVariant()});
    attributes.append({QStringLiteral("screen"), AppTelemetry::currentScreen()});
    attributes.append({QStringLiteral("fatal"), fatal});
    AppTelemetry::emitEvent(QStringLiteral("app.error.uncaught"), attributes,
                            fatal ? TelemetryLevel::Fatal : TelemetryLevel::Error,
                            QStringLiteral("error"));
    t_reporting = false;
}

} // namespace ostrel
