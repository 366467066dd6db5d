#pragma once

#include "ostrel_core/telemetry/tracing.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <exception>
#include <optional>

namespace ostrel {

// Who emits: copied into every envelope.
struct TelemetryResource {
    QString serviceName = QStringLiteral("ostrel-app");
    QString agentVersion = QStringLiteral("unknown");
    QString environment = QStringLiteral("development");
    QString platform = QStringLiteral("other");
};

// Turns device and user identifiers into short keyed hashes, so envelopes never carry them raw.
struct TelemetryIdentityPolicy {
    QByteArray salt;
    // Carried for the installer; pseudonym() does not depend on it.
    bool enabled = true;
    // Key used when the salt is empty. Comes from the build configuration
    // (OSTREL_TELEMETRY_PSEUDONYM_KEY) rather than from the code.
    QByteArray fallbackKey = defaultPseudonymKey();

    // First 16 hex digits of HMAC-SHA-256(key, UTF-8 of value); none for a null or empty value.
    std::optional<QString> pseudonym(const QString& value) const;

    static QByteArray defaultPseudonymKey();
};

// The analysis run in progress; every envelope built while it is current carries its ids.
struct TelemetryRun {
    QString runId;
    std::optional<SpanRef> rootSpan;
    std::optional<QString> deviceId; // pseudonym
    std::optional<QString> userId;   // pseudonym
};

struct TelemetryCounters {
    qint64 redactedValues = 0;
    qint64 uncataloguedEvents = 0;
    qint64 writeErrors = 0;

    // {"redacted_values", "uncatalogued_events", "write_errors"}
    QJsonObject toJson() const;
};

// The runtime type name of an error (namespaces stripped), never its message: telemetry carries
// no free text.
QString errorTypeName(const std::exception& error);
// Same for whatever an exception_ptr holds; "Unknown" for non-standard exceptions.
QString errorTypeName(std::exception_ptr error);

} // namespace ostrel
