#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace ostrel {

enum class TelemetryLevel { Info, Warn, Error, Fatal };

// The wire form: "info", "warn", "error", "fatal".
QString levelName(TelemetryLevel level);

struct TelemetryEventSpec {
    QString name;
    TelemetryLevel defaultLevel = TelemetryLevel::Info;
    // Attribute keys whose string values survive sanitizing; other value types pass anywhere.
    QSet<QString> allowedStringAttributes;
    QString description;
};

// The only events that can be recorded.
const QList<TelemetryEventSpec>& telemetryCatalog();

// The catalogue entry of `name`, or nullptr when the name is not catalogued.
const TelemetryEventSpec* findTelemetryEvent(const QString& name);

namespace telemetry_events {
inline constexpr char kViolation[] = "app.telemetry.violation";
inline constexpr char kHttpRequest[] = "app.http.request";
} // namespace telemetry_events

} // namespace ostrel
