#pragma once

#include "ostrel_core/telemetry/catalog.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

namespace ostrel {

// Event attributes in their insertion order. Values: null (an invalid QVariant), bool, integers,
// reals, strings and lists; anything else is redacted by the sanitizer.
using TelemetryAttributes = QList<std::pair<QString, QVariant>>;

struct SanitizedAttributes {
    TelemetryAttributes attributes;
    int redacted = 0; // values redacted or dropped
};

// One versioned record. Serialized keys keep the order of the members below; optional members
// appear only when set.
struct TelemetryEnvelope {
    static constexpr int kSchemaVersion = 1;

    QString ts;
    qint64 seq = 0;
    QString eventId;
    QString name;
    QString ns;
    TelemetryLevel level = TelemetryLevel::Info;
    QString service;
    QString agentVersion;
    QString env;
    QString platform;
    QString sessionId;
    std::optional<QString> outcome;
    std::optional<QString> runId;
    std::optional<QString> traceId;
    std::optional<QString> spanId;
    std::optional<QString> deviceId;
    std::optional<QString> userId;
    TelemetryAttributes attributes;

    // Compact JSON. A value that cannot be encoded turns the line into an "unserializable"
    // violation that keeps the envelope's identity, so the line is never lost silently.
    QString toJsonLine() const;
};

// Second dotted part of an event name ("app.http.request" gives "http"); "other" without one.
QString namespaceOf(const QString& name);

// UUID version 7 (RFC 9562): 48-bit Unix milliseconds, then random bits from the system's
// cryptographic generator.
QString newEventId();

// UTC now as "YYYY-MM-DDTHH:MM:SS.mmmZ".
QString rfc3339Now();

// Keeps at most 32 entries; strings survive only under `allowed` keys (trimmed, at most 160
// characters); maps and other objects are redacted; non-finite reals become null.
SanitizedAttributes sanitizeAttributes(const TelemetryAttributes& attributes,
                                       const QSet<QString>& allowed);

// One list value: at most its first 16 elements, each a scalar or redacted.
std::pair<QVariantList, int> sanitizeSequence(const QVariant& values, const QString& key,
                                              const QSet<QString>& allowed);

} // namespace ostrel
