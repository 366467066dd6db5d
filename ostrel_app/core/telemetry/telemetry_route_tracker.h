#pragma once

// Turns the router's location changes into "app.screen.viewed" / "app.screen.left" and keeps
// AppTelemetry's current screen. The router feeds it after every navigation change.

#include <QString>

#include <functional>
#include <optional>

namespace ostrel {

class TelemetryRouteTracker {
public:
    // `nowMs`: a monotonic clock in milliseconds (tests pass their own).
    explicit TelemetryRouteTracker(std::function<qint64()> nowMs = nullptr);
    ~TelemetryRouteTracker();
    TelemetryRouteTracker(const TelemetryRouteTracker&) = delete;
    TelemetryRouteTracker& operator=(const TelemetryRouteTracker&) = delete;

    // `location`: the matched location; `depth`: the number of matched routes.
    void onLocation(const QString& location, int depth);
    // The router is gone: the current screen is left with via "exit".
    void close();

    const std::optional<QString>& currentScreen() const { return m_current; }

private:
    std::function<qint64()> m_nowMs;
    std::optional<QString> m_current;
    qint64 m_enteredMs = 0;
    int m_depth = 0;
};

} // namespace ostrel
