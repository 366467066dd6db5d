#pragma once

#include <QString>

#include <cstddef>

namespace ostrel {

// W3C Trace Context identifiers. Immutable; there is no span timing here.
class SpanRef {
public:
    // A new trace id and a new span id.
    static SpanRef newTrace();
    // Same trace, new span id.
    SpanRef child() const;

    const QString& traceId() const { return m_traceId; }
    const QString& spanId() const { return m_spanId; }
    bool sampled() const { return m_sampled; }

    // "00-<trace id>-<span id>-01": version 00, sampled.
    QString traceparent() const;
    QString toString() const;

    friend bool operator==(const SpanRef& a, const SpanRef& b) {
        return a.m_traceId == b.m_traceId && a.m_spanId == b.m_spanId;
    }

private:
    SpanRef(QString traceId, QString spanId);
    // n bytes from the system's cryptographic generator, as lowercase hex.
    static QString randomHex(int bytes);

    QString m_traceId;
    QString m_spanId;
    bool m_sampled = true;
};

size_t qHash(const SpanRef& span, size_t seed = 0) noexcept;

} // namespace ostrel
