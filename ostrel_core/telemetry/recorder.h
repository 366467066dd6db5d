#pragma once

#include "ostrel_core/telemetry/catalog.h"
#include "ostrel_core/telemetry/context.h"
#include "ostrel_core/telemetry/envelope.h"
#include "ostrel_core/telemetry/sink.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace ostrel {

// Turns catalogued events into sanitized envelopes and hands their lines to the sinks.
// One instance per process (instance()); it never throws into its callers.
class TelemetryRecorder {
public:
    explicit TelemetryRecorder(TelemetryResource resource = {},
                               TelemetryIdentityPolicy identity = {});

    // The process-wide recorder. Before installation: default resource and policy, no sinks.
    static TelemetryRecorder& instance();
    static std::shared_ptr<TelemetryRecorder> sharedInstance();
    static void setInstance(std::shared_ptr<TelemetryRecorder> recorder);

    // Records one event. An uncatalogued name becomes a counted violation; an outcome other than
    // "ok", "error", "cancelled" or "unknown" is dropped; failures only count write errors.
    void emitEvent(const QString& name, const TelemetryAttributes& attributes = {},
                   std::optional<TelemetryLevel> level = std::nullopt,
                   const QString& outcome = QString());

    // Builds (does not dispatch) an envelope; advances the sequence.
    TelemetryEnvelope build(const TelemetryEventSpec& entry, const TelemetryAttributes& attributes,
                            const QString& outcome,
                            std::optional<TelemetryLevel> level = std::nullopt);

    // Awaits every sink's flush, in order.
    QCoro::Task<> flush();

    void addSink(std::shared_ptr<TelemetrySink> sink);

    const QString& sessionId() const { return m_sessionId; }
    const TelemetryResource& resource() const { return m_resource; }
    const TelemetryIdentityPolicy& identityPolicy() const { return m_identity; }
    TelemetryCounters& counters() { return m_counters; }
    const TelemetryCounters& counters() const { return m_counters; }
    qint64 lastSequence() const { return m_sequence; }

    const std::optional<TelemetryRun>& currentRun() const { return m_run; }
    void setCurrentRun(std::optional<TelemetryRun> run) { m_run = std::move(run); }

    static constexpr int kMaxViolationEvents = 10;

private:
    void reportViolation(const QString& offendingName);
    void dispatch(const TelemetryEnvelope& envelope);

    QString m_sessionId;
    TelemetryResource m_resource;
    TelemetryIdentityPolicy m_identity;
    TelemetryCounters m_counters;
    std::vector<std::shared_ptr<TelemetrySink>> m_sinks;
    qint64 m_sequence = 0;
    int m_violations = 0;
    std::optional<TelemetryRun> m_run;
};

} // namespace ostrel
