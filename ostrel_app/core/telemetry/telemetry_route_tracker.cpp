/*
 * Measures how long a screen stays current and emits one event when it is entered and another when
 * it is left. onLocation ends the old screen with its dwell time, then stores the name, entry time
 * and depth that the next call compares against. close ends the last screen in the same way.
 */
#include "ostrel_app/core/telemetry/telemetry_route_tracker.h"

#include "ostrel_app/core/telemetry/app_telemetry.h"

#include <QElapsedTimer>

namespace ostrel {

namespace {
void emitLeft(const QString& screen, const QString& via, qint64 dwellMs) {
    TelemetryAttributes attributes;
    attributes.append({QStringLiteral("screen"), screen});
    attributes.append({QStringLiteral("via"), via});
    attributes.append({QStringLiteral("dwell_ms"), dwellMs});
    AppTelemetry::emitEvent(QStringLiteral("app.screen.left"), attributes);
}
} // namespace

TelemetryRouteTracker::TelemetryRouteTracker(std::function<qint64()> nowMs)
    : m_nowMs(std::move(nowMs)) {
    // std::function needs a copyable target, so the fallback timer sits in a shared_ptr that the
    // lambda keeps alive.
    if (!m_nowMs) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        m_nowMs = [clock] { return clock->elapsed(); };
    }
}

TelemetryRouteTracker::~TelemetryRouteTracker() = default;

void TelemetryRouteTracker::onLocation(const QString& location, int depth) {
    const QString screen = location.isEmpty() ? QStringLiteral("<unmatched>") : location;
    if (m_current && *m_current == screen) {
        return;
    }
    const qint64 now = m_nowMs();
    QString via = QStringLiteral("enter");
    if (m_current) {
        // Coming from depth 2, a new location at depth 3 is a push, at 1 a pop and at 2 a replace.
        // Both events of the change carry this value.
        via = depth > m_depth   ? QStringLiteral("push")
              : depth < m_depth ? QStringLiteral("pop")
                                : QStringLiteral("replace");
        emitLeft(*m_current, via, now - m_enteredMs);
    }
    const std::optional<QString> previous = m_current;
    m_current = screen;
    m_enteredMs = now;
    m_depth = depth;
    AppTelemetry::setCurrentScreen(screen);

    TelemetryAttributes attributes;
    attributes.append({QStringLiteral("screen"), screen});
    attributes.append({QStringLiteral("previous"), previous ? QVariant(*previous) : QVariant()});
    attributes.append({QStringLiteral("via"), via});
    attributes.append({QStringLiteral("depth"), depth});
    AppTelemetry::emitEvent(QStringLiteral("app.screen.viewed"), attributes);
}

void TelemetryRouteTracker::close() {
    if (!m_current) {
        return;
    }
    emitLeft(*m_current, QStringLiteral("exit"), m_nowMs() - m_enteredMs);
    // After the reset a second close emits nothing, and a later location starts again with
    // "enter".
    m_current.reset();
}

} // namespace ostrel
