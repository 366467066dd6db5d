/*
 * Measures frames of a Qt Quick window and sums up the slow ones. Callbacks on the render thread
 * stamp the phases of the current frame, and the finished timing is queued to this object's
 * thread. There the slow frames update a count and two maxima, which a repeating timer sends as
 * one event and clears. The counters are thus touched by one thread only, provided the public
 * methods are called there as well.
 */
#include "ostrel_app/core/telemetry/telemetry_jank_reporter.h"

#include "ostrel_app/core/telemetry/app_telemetry.h"

#include <QQuickWindow>

namespace ostrel {

// The clock runs from construction, while the window timer waits for start().
TelemetryJankReporter::TelemetryJankReporter(QObject* parent)
    : QObject(parent) {
    m_clock.start();
    m_window.setInterval(kWindowMs);
    connect(&m_window, &QTimer::timeout, this, &TelemetryJankReporter::flushWindow);
}

void TelemetryJankReporter::start() {
    m_window.start();
}

void TelemetryJankReporter::attachWindow(QQuickWindow* window) {
    // Connecting the same window twice would count each slow frame twice.
    if (!window || m_attached == window) {
        return;
    }
    m_attached = window;
    // Scene-graph signals arrive on the render thread: note times there (direct connections),
    // then hand the finished frame to this object's thread.
    // Building a frame maps to the sync phase; rasterising to the render phase.
    connect(
        window, &QQuickWindow::beforeFrameBegin, this,
        [this] {
            // Zeroing the other stamps keeps values of the previous frame out of this one and lets
            // a zero mean that the phase did not happen.
            m_pending = FrameTiming{nowUs(), 0, 0, 0, 0};
        },
        Qt::DirectConnection);
    connect(
        window, &QQuickWindow::beforeSynchronizing, this,
        [this] { m_pending.buildStartUs = nowUs(); }, Qt::DirectConnection);
    connect(
        window, &QQuickWindow::afterSynchronizing, this,
        [this] { m_pending.buildFinishUs = nowUs(); }, Qt::DirectConnection);
    connect(
        window, &QQuickWindow::beforeRendering, this, [this] { m_pending.rasterStartUs = nowUs(); },
        Qt::DirectConnection);
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            FrameTiming frame = m_pending;
            frame.rasterFinishUs = nowUs();
            // No rendering stamp was taken, so the phase is counted from the end of the build.
            // With a build end of 5,000,000 and a swap at 5,004,000 this gives 4 ms; a start of 0
            // would give 5,004 ms.
            if (frame.rasterStartUs == 0) {
                frame.rasterStartUs = frame.buildFinishUs;
            }
            // The frame is captured by value because the next frame overwrites m_pending before
            // the queued call may run.
            QMetaObject::invokeMethod(
                this, [this, frame] { onFrame(frame); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

void TelemetryJankReporter::onFrame(const FrameTiming& frame) {
    const qint64 totalUs = frame.rasterFinishUs - frame.vsyncStartUs;
    // The limit is 32 * 1000 = 32,000 microseconds. A frame of exactly that length counts, one of
    // 31,999 does not.
    if (totalUs < qint64(kBudgetMs) * 1000) {
        return;
    }
    ++m_frames;
    // The two maxima are kept apart and may come from different frames.
    m_worstBuildMs = std::max(m_worstBuildMs, (frame.buildFinishUs - frame.buildStartUs) / 1000);
    m_worstRasterMs =
        std::max(m_worstRasterMs, (frame.rasterFinishUs - frame.rasterStartUs) / 1000);
    // The first slow frame fixes the screen for the whole window, even if the user moves on before
    // it ends.
    if (!m_screen) {
        m_screen = AppTelemetry::currentScreen();
    }
}

void TelemetryJankReporter::flushWindow() {
    if (m_frames == 0) {
        return;
    }
    TelemetryAttributes attributes;
    attributes.append({QStringLiteral("screen"), m_screen.value_or(QString())});
    attributes.append({QStringLiteral("frames"), m_frames});
    attributes.append({QStringLiteral("worst_build_ms"), m_worstBuildMs});
    attributes.append({QStringLiteral("worst_raster_ms"), m_worstRasterMs});
    attributes.append({QStringLiteral("budget_ms"), kBudgetMs});
    attributes.append({QStringLiteral("window_ms"), kWindowMs});
    AppTelemetry::emitEvent(QStringLiteral("app.frame.janked"), attributes, TelemetryLevel::Info);
    m_frames = 0;
    m_worstBuildMs = 0;
    m_worstRasterMs = 0;
    m_screen.reset();
}

} // namespace ostrel
