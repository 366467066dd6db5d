/*
 * Watches presses and releases on one window and emits an event that names the item under the
 * press. eventFilter remembers where and when the first point went down; released uses that up,
 * has resolveTarget walk the item tree, and sends the target with the press time and drag
 * distance. The walk tests scene boxes from the content item downwards and lets deeper and later
 * matches overwrite earlier ones. Types are recognised by comparing class names along the
 * meta-object chain.
 */
#include "ostrel_app/core/telemetry/telemetry_tap_region.h"

#include "ostrel_app/core/telemetry/app_telemetry.h"

#include <QEventPoint>
#include <QLineF>
#include <QPointerEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <tuple>

namespace ostrel {

namespace {

// The C++ classes behind the interactive Qt Quick Controls, by their QML names.
const QList<std::pair<const char*, const char*>>& controlClasses() {
    // These classes live in Qt's private headers, so they are matched by name instead of with
    // qobject_cast.
    static const QList<std::pair<const char*, const char*>> classes = {
        {"QQuickButton", "Button"},
        {"QQuickRoundButton", "RoundButton"},
        {"QQuickToolButton", "ToolButton"},
        {"QQuickDelayButton", "DelayButton"},
        {"QQuickCheckBox", "CheckBox"},
        {"QQuickRadioButton", "RadioButton"},
        {"QQuickSwitch", "Switch"},
        {"QQuickTabButton", "TabButton"},
        {"QQuickItemDelegate", "ItemDelegate"},
        {"QQuickCheckDelegate", "CheckDelegate"},
        {"QQuickRadioDelegate", "RadioDelegate"},
        {"QQuickSwitchDelegate", "SwitchDelegate"},
        {"QQuickComboBox", "ComboBox"},
        {"QQuickMenuItem", "MenuItem"},
        {"QQuickSlider", "Slider"},
        {"QQuickRangeSlider", "RangeSlider"},
        {"QQuickSpinBox", "SpinBox"},
        {"QQuickTextField", "TextField"},
    };
    return classes;
}

const QList<std::pair<const char*, const char*>>& gestureClasses() {
    static const QList<std::pair<const char*, const char*>> classes = {
        {"QQuickMouseArea", "MouseArea"},
        {"QQuickTapHandler", "TapHandler"},
        {"QQuickMultiPointTouchArea", "MultiPointTouchArea"},
    };
    return classes;
}

// The search runs from the most derived class upwards and stops at the first listed name. A
// RoundButton, which derives from QQuickButton, is therefore reported as "RoundButton" and not as
// "Button".
std::optional<QString> matchClass(const QObject* object,
                                  const QList<std::pair<const char*, const char*>>& classes) {
    if (!object) {
        return std::nullopt;
    }
    // QML-defined types (AppButton.qml) are subclasses: walk up to the C++ class.
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        for (const auto& [cppName, qmlName] : classes) {
            if (qstrcmp(meta->className(), cppName) == 0) {
                return QString::fromLatin1(qmlName);
            }
        }
    }
    return std::nullopt;
}

// State of one depth-first walk. Control and gesture are kept apart so that a control on the hit
// path outranks a gesture found deeper: a Button with a MouseArea inside it still resolves to
// "Button". The id is tracked on its own and may come from a different item than the type.
struct Walk {
    QPointF point;
    int visited = 0;
    TapTarget target;
    std::optional<QString> control;
    std::optional<QString> gesture;

    // True when the point fell inside this item or one of its descendants.
    bool visit(QQuickItem* item, int depth) {
        if (!item || depth > TelemetryTapRegion::kMaxDepth ||
            visited >= TelemetryTapRegion::kMaxNodes) {
            return false;
        }
        // Counted before the visibility and box tests, so hidden and missed items use up the node
        // budget too.
        ++visited;
        if (!item->isVisible()) {
            return false;
        }
        // A zero-sized item has no box of its own (a plain container): its children are walked
        // anyway, and it only counts when one of them was hit.
        const bool hasBox = item->width() > 0 || item->height() > 0;
        // A miss cuts off the whole subtree, including children that are drawn outside this item's
        // box.
        if (hasBox && !item->mapRectToScene(item->boundingRect()).contains(point)) {
            return false;
        }
        // The item writes its own values before its children are known, so the old ones are kept
        // for the case where a box-less item turns out not to be hit.
        const auto saved = std::make_tuple(target.targetId, control, gesture);
        // Set before the children are walked: a named child replaces it, while unnamed children
        // leave the nearest named ancestor's id in place.
        if (!item->objectName().isEmpty()) {
            target.targetId = item->objectName();
        }
        if (const auto type = TelemetryTapRegion::controlType(item)) {
            control = type;
        } else if (const auto kind = TelemetryTapRegion::gestureType(item)) {
            gesture = kind;
        } else {
            // Pointer handlers are plain QObject children of the item they serve.
            for (const QObject* child : item->children()) {
                if (qobject_cast<const QQuickItem*>(child)) {
                    continue; // child items are walked below, under their own box
                }
                if (const auto handler = TelemetryTapRegion::gestureType(child)) {
                    gesture = handler;
                }
            }
        }
        bool childHit = false;
        for (QQuickItem* child : item->childItems()) {
            // visit stands first in the || so that siblings after a hit are still walked. At equal
            // z, Qt Quick paints later siblings on top, and they have to be able to overwrite the
            // earlier match.
            childHit = visit(child, depth + 1) || childHit;
        }
        if (!hasBox && !childHit) {
            std::tie(target.targetId, control, gesture) = saved;
            return false;
        }
        return true;
    }
};

} // namespace

TelemetryTapRegion::TelemetryTapRegion(QObject* parent, std::function<qint64()> nowMs)
    : QObject(parent)
    , m_nowMs(std::move(nowMs)) {
    if (!m_nowMs) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        m_nowMs = [clock] { return clock->elapsed(); };
    }
}

// Moves the filter from the old window to the new one; null only detaches. m_window is a QPointer,
// so a window that has been deleted reads as null here.
void TelemetryTapRegion::attach(QQuickWindow* window) {
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = window;
    if (window) {
        window->installEventFilter(this);
    }
}

std::optional<QString> TelemetryTapRegion::controlType(const QObject* object) {
    return matchClass(object, controlClasses());
}

std::optional<QString> TelemetryTapRegion::gestureType(const QObject* object) {
    return matchClass(object, gestureClasses());
}

TapTarget TelemetryTapRegion::resolveTarget(QQuickItem* root, const QPointF& scenePoint) {
    Walk walk;
    walk.point = scenePoint;
    walk.visit(root, 0);
    walk.target.targetType = walk.control ? walk.control : walk.gesture;
    return walk.target;
}

bool TelemetryTapRegion::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin: {
        const auto* pointer = static_cast<const QPointerEvent*>(event);
        if (pointer->pointCount() > 0) {
            // Only the first point of the press is followed, and a new press overwrites the
            // remembered one.
            m_downPosition = pointer->points().constFirst().scenePosition();
            m_downMs = m_nowMs();
        }
        break;
    }
    case QEvent::TouchCancel:
        // With the position gone, a release that follows a cancelled touch emits nothing.
        m_downPosition.reset();
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd: {
        const auto* pointer = static_cast<const QPointerEvent*>(event);
        if (pointer->pointCount() > 0) {
            released(pointer->points().constFirst().scenePosition());
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void TelemetryTapRegion::released(const QPointF& position) {
    if (!m_downPosition || !m_window) {
        return;
    }
    const QPointF down = *m_downPosition;
    // Used up here, so one press yields at most one event.
    m_downPosition.reset();
    // The target is looked up at the press position, so a drag that ends over another item still
    // names the one it began on.
    const TapTarget target = resolveTarget(m_window->contentItem(), down);
    const auto nullable = [](const std::optional<QString>& v) {
        return v ? QVariant(*v) : QVariant();
    };
    TelemetryAttributes attributes;
    attributes.append({QStringLiteral("target_id"), nullable(target.targetId)});
    attributes.append({QStringLiteral("target_type"), nullable(target.targetType)});
    attributes.append({QStringLiteral("screen"), AppTelemetry::currentScreen()});
    attributes.append({QStringLiteral("capture"), QStringLiteral("auto")});
    attributes.append({QStringLiteral("press_ms"), m_nowMs() - m_downMs});
    // The straight distance between press and release, rounded: from (10, 10) to (13, 14) gives 5.
    attributes.append(
        {QStringLiteral("drag_px"), qint64(std::llround(QLineF(down, position).length()))});
    AppTelemetry::emitEvent(QStringLiteral("app.ui.tapped"), attributes);
}

} // namespace ostrel
