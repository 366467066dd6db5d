#pragma once

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

// Small helpers for driving QML windows in tests: load, find by semantic identifier, click.
namespace uitest {

inline void setUpEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
}

// Loads QML text whose root is a Window; null (with the errors printed) when it fails.
inline std::unique_ptr<QQuickWindow> loadWindow(QQmlEngine& engine, const QByteArray& qml) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Test.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
        return nullptr;
    }
    object.release();
    std::unique_ptr<QQuickWindow> owned(window);
    owned->show();
    if (!QTest::qWaitForWindowExposed(owned.get())) {
        return nullptr;
    }
    return owned;
}

// Depth-first search of the visual tree (pages, overlays and popups) by objectName.
inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) {
        return nullptr;
    }
    if (root->objectName() == name) {
        return root;
    }
    const auto children = root->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

inline QQuickItem* find(QQuickWindow* window, const QString& name) {
    return findItem(window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                        : window->contentItem(),
                    name);
}

// The name an accessibility client reads for the item (empty when it exposes none).
inline QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Whether an accessibility client walking the window finds a showing element of that name.
inline bool reachableByName(QAccessibleInterface* node, const QString& name, int depth = 0) {
    if (!node || depth > 64) {
        return false;
    }
    if (!node->state().invisible && node->text(QAccessible::Name) == name) {
        return true;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        if (reachableByName(node->child(i), name, depth + 1)) {
            return true;
        }
    }
    return false;
}

inline bool reachableByName(QQuickWindow* window, const QString& name) {
    return reachableByName(QAccessible::queryAccessibleInterface(window), name);
}

inline bool isShown(QQuickItem* item) {
    return item && item->isVisible() && item->opacity() > 0;
}

inline void click(QQuickWindow* window, QQuickItem* item, QPointF local = {-1, -1}) {
    const QPointF p = local.x() < 0 ? QPointF(item->width() / 2, item->height() / 2) : local;
    QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(p).toPoint());
}

inline void clickAt(QQuickWindow* window, QPoint scenePoint) {
    QTest::mouseClick(window, Qt::LeftButton, {}, scenePoint);
}

} // namespace uitest
