/*
 * Turns a named event into lines at the sinks: emitEvent looks the name up in the catalogue, build
 * fills a numbered envelope from the recorder's session, resource and current run, and dispatch
 * serializes it for the sinks. A name that is not in the catalogue goes to reportViolation, which
 * sends a substitute event down the same build and dispatch path. Nothing is stored here, so a
 * sink added later misses the earlier events. The process-wide recorder sits in one function-local
 * static that setInstance can replace.
 */
#include "ostrel_core/telemetry/recorder.h"

namespace ostrel {

namespace {

std::shared_ptr<TelemetryRecorder>& processRecorder() {
    static std::shared_ptr<TelemetryRecorder> recorder = std::make_shared<TelemetryRecorder>();
    return recorder;
}

bool isKnownOutcome(const QString& outcome) {
    return outcome == u"ok" || outcome == u"error" || outcome == u"cancelled" ||
           outcome == u"unknown";
}

// Takes the sinks by value: the recorder may be replaced while a flush is still running.
QCoro::Task<> flushSinks(std::vector<std::shared_ptr<TelemetrySink>> sinks) {
    for (const auto& sink : sinks) {
        try {
            co_await sink->flush();
        } catch (...) {
            // A sink reports its own failures; one failing must not stop the others.
        }
    }
}

} // namespace

// The session id is drawn once here, so all envelopes of one recorder share it and a replacement
// recorder starts a new session.
TelemetryRecorder::TelemetryRecorder(TelemetryResource resource, TelemetryIdentityPolicy identity)
    : m_sessionId(newEventId())
    , m_resource(std::move(resource))
    , m_identity(std::move(identity)) {}

// The reference does not keep the recorder alive: after setInstance it stays valid only if
// something else owns the old recorder. Code that holds on to it needs sharedInstance() instead.
TelemetryRecorder& TelemetryRecorder::instance() {
    return *processRecorder();
}

std::shared_ptr<TelemetryRecorder> TelemetryRecorder::sharedInstance() {
    return processRecorder();
}

void TelemetryRecorder::setInstance(std::shared_ptr<TelemetryRecorder> recorder) {
    if (recorder) {
        processRecorder() = std::move(recorder);
    }
}

void TelemetryRecorder::addSink(std::shared_ptr<TelemetrySink> sink) {
    if (sink) {
        m_sinks.push_back(std::move(sink));
    }
}

void TelemetryRecorder::emitEvent(const QString& name, const TelemetryAttributes& attributes,
                                  std::optional<TelemetryLevel> level, const QString& outcome) {
    try {
        const TelemetryEventSpec* entry = findTelemetryEvent(name);
        if (!entry) {
            reportViolation(name);
            return;
        }
        dispatch(build(*entry, attributes, outcome, level));
    } catch (...) {
        ++m_counters.writeErrors;
    }
}

TelemetryEnvelope TelemetryRecorder::build(const TelemetryEventSpec& entry,
                                           const TelemetryAttributes& attributes,
                                           const QString& outcome,
                                           std::optional<TelemetryLevel> level) {
    SanitizedAttributes sanitized = sanitizeAttributes(attributes, entry.allowedStringAttributes);
    m_counters.redactedValues += sanitized.redacted;

    TelemetryEnvelope e;
    e.ts = rfc3339Now();
    // Advanced before anything is written, so a failed write leaves a gap in the numbers instead
    // of a number used twice.
    e.seq = ++m_sequence;
    e.eventId = newEventId();
    e.name = entry.name;
    e.ns = namespaceOf(entry.name);
    e.level = level.value_or(entry.defaultLevel);
    e.service = m_resource.serviceName;
    e.agentVersion = m_resource.agentVersion;
    e.env = m_resource.environment;
    e.platform = m_resource.platform;
    e.sessionId = m_sessionId;
    // The default empty outcome is not a known one either, so it leaves the member unset.
    if (isKnownOutcome(outcome)) {
        e.outcome = outcome;
    }
    if (m_run) {
        e.runId = m_run->runId;
        if (m_run->rootSpan) {
            e.traceId = m_run->rootSpan->traceId();
            e.spanId = m_run->rootSpan->spanId();
        }
        e.deviceId = m_run->deviceId;
        e.userId = m_run->userId;
    }
    e.attributes = std::move(sanitized.attributes);
    return e;
}

QCoro::Task<> TelemetryRecorder::flush() {
    return flushSinks(m_sinks);
}

void TelemetryRecorder::reportViolation(const QString& offendingName) {
    ++m_counters.uncataloguedEvents;
    ++m_violations;
    // The eleventh violation still raises the counter but emits nothing, which bounds the extra
    // events that one wrong name in a loop can cause.
    if (m_violations > kMaxViolationEvents) {
        return;
    }
    const TelemetryEventSpec* entry =
        findTelemetryEvent(QString::fromLatin1(telemetry_events::kViolation));
    const TelemetryAttributes attributes{{"kind", "uncatalogued_event"},
                                         {"offending_name", offendingName}};
    dispatch(build(*entry, attributes, QStringLiteral("error")));
}

void TelemetryRecorder::dispatch(const TelemetryEnvelope& envelope) {
    for (const auto& sink : m_sinks) {
        try {
            // Serializing inside the try makes a failure count once per sink and lets the
            // remaining sinks have their turn.
            sink->write(envelope.toJsonLine());
        } catch (...) {
            ++m_counters.writeErrors;
        }
    }
}

} // namespace ostrel
