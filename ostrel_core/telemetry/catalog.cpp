/*
 * Holds the fixed table of telemetry events and looks entries up by name. An entry ties a name to
 * a default level, the attribute keys whose strings may be kept, and a description. The table is
 * built on first use and not changed afterwards, so both accessors can hand out references into
 * it.
 */
#include "ostrel_core/telemetry/catalog.h"

namespace ostrel {

QString levelName(TelemetryLevel level) {
    switch (level) {
    case TelemetryLevel::Info:
        return QStringLiteral("info");
    case TelemetryLevel::Warn:
        return QStringLiteral("warn");
    case TelemetryLevel::Error:
        return QStringLiteral("error");
    case TelemetryLevel::Fatal:
        return QStringLiteral("fatal");
    }
    // Reached only for a value outside the enumerators. Keeping it out of a default label lets the
    // compiler warn when a new level is not handled above.
    return QStringLiteral("info");
}

const QList<TelemetryEventSpec>& telemetryCatalog() {
    using L = TelemetryLevel;
    // Initialised once, even when several threads call first. When adding an entry, list only
    // string keys that may leave unredacted; numbers and booleans need no listing.
    static const QList<TelemetryEventSpec> catalog{
        {"app.lifecycle.started",
         L::Info,
         {"build_mode", "locale", "log_directory_state", "log_directory_scope"},
         "The app is up and the sinks are wired."},
        {"app.lifecycle.state",
         L::Info,
         {"state", "previous"},
         "Foreground/background transition (a flush rides on it)."},
        {"app.screen.viewed",
         L::Info,
         {"screen", "previous", "via"},
         "A screen became the top route."},
        {"app.screen.left",
         L::Info,
         {"screen", "via"},
         "Closes the pair above with the time the screen was shown."},
        {"app.ui.tapped",
         L::Info,
         {"target_id", "target_type", "screen", "capture"},
         "A pointer went down on something identifiable."},
        {"app.state.changed",
         L::Info,
         {"provider", "transition", "screen", "error_type"},
         "A state provider changed."},
        {"app.error.uncaught",
         L::Error,
         {"error_type", "source", "library", "context", "screen"},
         "An error reached a global handler."},
        {"app.frame.janked", L::Info, {"screen"}, "Frames over budget, aggregated over a window."},
        {telemetry_events::kHttpRequest,
         L::Info,
         {"method", "route", "host", "error_type", "trace_id"},
         "One outbound backend request, timed end to end."},
        {telemetry_events::kViolation,
         L::Error,
         {"kind", "offending_name"},
         "An uncatalogued event or an unserializable payload."},
    };
    return catalog;
}

// An exact, case-sensitive scan in table order. The returned pointer refers to the static table,
// so it must not be deleted and stays valid after the call.
const TelemetryEventSpec* findTelemetryEvent(const QString& name) {
    for (const auto& entry : telemetryCatalog()) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace ostrel
