#pragma once

// Records every tap on a Qt Quick window as "app.ui.tapped": an event filter on the window
// (it never consumes the event) that resolves the pressed item in the item tree.

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QQuickItem;
class QQuickWindow;

namespace ostrel {

struct TapTarget {
    std::optional<QString> targetId;   // the item's objectName
    std::optional<QString> targetType; // control type, else gesture type
};

class TelemetryTapRegion : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxNodes = 2000;
    static constexpr int kMaxDepth = 400;

    // `nowMs`: a monotonic clock in milliseconds (tests pass their own).
    explicit TelemetryTapRegion(QObject* parent = nullptr, std::function<qint64()> nowMs = nullptr);

    void attach(QQuickWindow* window);

    // Depth-first from `root`, at most 2000 items and 400 levels; later matches win.
    static TapTarget resolveTarget(QQuickItem* root, const QPointF& scenePoint);
    // "Button", "CheckBox", ... for Qt Quick Controls (QML subclasses included), else none.
    static std::optional<QString> controlType(const QObject* object);
    // "MouseArea", "TapHandler" or "MultiPointTouchArea", else none.
    static std::optional<QString> gestureType(const QObject* object);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void released(const QPointF& position);

    std::function<qint64()> m_nowMs;
    QPointer<QQuickWindow> m_window;
    std::optional<QPointF> m_downPosition;
    qint64 m_downMs = 0;
};

} // namespace ostrel
