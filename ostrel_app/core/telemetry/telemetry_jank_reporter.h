#pragma once

// Counts frames over the 32 ms budget and reports them once per 10 s window as
// "app.frame.janked". Frame timings come from a Qt Quick window's scene-graph signals.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class QQuickWindow;

namespace ostrel {

// Microseconds on one monotonic clock.
struct FrameTiming {
    qint64 vsyncStartUs = 0;
    qint64 buildStartUs = 0;
    qint64 buildFinishUs = 0;
    qint64 rasterStartUs = 0;
    qint64 rasterFinishUs = 0;
};

class TelemetryJankReporter : public QObject {
    Q_OBJECT
public:
    static constexpr int kBudgetMs = 32;
    static constexpr int kWindowMs = 10000;

    explicit TelemetryJankReporter(QObject* parent = nullptr);

    // Starts the 10-second window timer.
    void start();
    // Reads frame timings from the window (the scene graph may render on its own thread).
    void attachWindow(QQuickWindow* window);

    void onFrame(const FrameTiming& frame);
    // End of a window: emits when janky frames were seen, then resets.
    void flushWindow();

    int frames() const { return m_frames; }
    qint64 worstBuildMs() const { return m_worstBuildMs; }
    qint64 worstRasterMs() const { return m_worstRasterMs; }

private:
    qint64 nowUs() const { return m_clock.nsecsElapsed() / 1000; }

    QTimer m_window;
    QElapsedTimer m_clock;
    QPointer<QQuickWindow> m_attached;
    int m_frames = 0;
    qint64 m_worstBuildMs = 0;
    qint64 m_worstRasterMs = 0;
    std::optional<QString> m_screen;
    // Written on the render thread only, one frame at a time.
    FrameTiming m_pending;
};

} // namespace ostrel
