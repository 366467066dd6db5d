/*
 * Creates random trace and span ids and formats them as a traceparent header value. The
 * constructor is private, so newTrace and child fix the id lengths at 32 and 16 hex digits.
 */
#include "ostrel_core/telemetry/tracing.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QRandomGenerator>

namespace ostrel {

SpanRef::SpanRef(QString traceId, QString spanId)
    : m_traceId(std::move(traceId))
    , m_spanId(std::move(spanId)) {}

SpanRef SpanRef::newTrace() {
    return SpanRef(randomHex(16), randomHex(8));
}

SpanRef SpanRef::child() const {
    return SpanRef(m_traceId, randomHex(8));
}

QString SpanRef::traceparent() const {
    return QStringLiteral("00-") + m_traceId + QLatin1Char('-') + m_spanId + QStringLiteral("-01");
}

QString SpanRef::toString() const {
    return QStringLiteral("SpanRef(") + traceparent() + QLatin1Char(')');
}

QString SpanRef::randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toHex());
}

// operator== ignores the sampled flag; hashing it is consistent only because m_sampled stays true
// in all spans.
size_t qHash(const SpanRef& span, size_t seed) noexcept {
    return qHashMulti(seed, span.traceId(), span.spanId(), span.sampled());
}

} // namespace ostrel
