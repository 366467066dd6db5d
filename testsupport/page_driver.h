#pragma once

// Drives a QML window by semantic identifiers the way a user would: waits until an element is
// shown and has stopped moving (dialogs slide in), scrolls the flickables around it so it is in
// view, then clicks or types. Tests that include this link Qt6::Test and Qt6::Quick.

#include "ostrel_ui/tests/ui_test_support.h"

#include <QPointer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace testsupport {

struct PageDriver {
    QQuickWindow* window = nullptr;

    QQuickItem* find(const QString& name) const { return uitest::find(window, name); }

    // Shown and not faded out, together with every ancestor.
    static bool reallyShown(QQuickItem* item) {
        for (QQuickItem* at = item; at; at = at->parentItem()) {
            if (!at->isVisible() || at->opacity() <= 0) {
                return false;
            }
        }
        return item != nullptr;
    }

    // The element once it is shown (waits up to `ms`); null otherwise.
    QQuickItem* shown(const QString& name, int ms = 5000) const {
        QQuickItem* item = nullptr;
        (void)QTest::qWaitFor([&] { return reallyShown(item = find(name)); }, ms);
        return reallyShown(item) ? item : nullptr;
    }

    // Scrolls every flickable that holds the item so that the item's centre is in its viewport.
    static void scrollIntoView(QQuickItem* item) {
        for (QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
            if (!at->inherits("QQuickFlickable")) {
                continue;
            }
            QQuickItem* content = at->property("contentItem").value<QQuickItem*>();
            if (!content) {
                continue;
            }
            const QPointF centre =
                item->mapToItem(content, QPointF(item->width() / 2, item->height() / 2));
            const qreal maxY = qMax(0.0, at->property("contentHeight").toReal() - at->height());
            const qreal y = qBound(0.0, centre.y() - at->height() / 2, maxY);
            at->setProperty("contentY", y);
        }
    }

    bool tap(const QString& name, QPointF local = {-1, -1}) const {
        QQuickItem* item = shown(name);
        if (!item) {
            qWarning().noquote() << "not shown:" << name;
            return false;
        }
        QPointer<QQuickItem> target(item);
        scrollIntoView(item);
        QPointF last(-1, -1);
        while (target && target->mapToScene({0, 0}) != last) {
            last = target->mapToScene({0, 0});
            QTest::qWait(50);
        }
        if (!target) {
            return false;
        }
        uitest::click(window, target, local);
        return true;
    }

    // Clicks the field (its ".field" part when there is one) and types the text.
    bool type(const QString& name, const QString& text) const {
        const QString field = find(name + ".field") ? name + ".field" : name;
        if (!tap(field)) {
            return false;
        }
        for (const QChar c : text) {
            QTest::keyClick(window, c.toLatin1());
        }
        return true;
    }

    // Selects everything in the focused field and deletes it.
    void clearFocused() const {
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Backspace);
    }

    QString textOf(const QString& name) const {
        QQuickItem* item = shown(name);
        return item ? item->property("text").toString() : QStringLiteral("<not shown>");
    }

    // Whether a kit button would react to a tap now.
    bool interactive(const QString& name) const {
        QQuickItem* item = shown(name);
        return item && item->property("interactive").toBool();
    }

    // True when `item` lies inside the element called `ancestor`.
    static bool within(QQuickItem* item, const QString& ancestor) {
        for (QQuickItem* at = item ? item->parentItem() : nullptr; at; at = at->parentItem()) {
            if (at->objectName() == ancestor) {
                return true;
            }
        }
        return false;
    }

    // An attached accessibility property ("name", "selected", ...) of the element.
    QVariant accessible(const QString& name, const char* property) const {
        QQuickItem* item = find(name);
        if (!item) {
            return {};
        }
        return QQmlProperty(item, QStringLiteral("Accessible.") + QLatin1String(property),
                            qmlContext(item))
            .read();
    }

    QRectF sceneRect(const QString& name) const {
        QQuickItem* item = shown(name);
        return item ? QRectF(item->mapToScene({0, 0}), item->size()) : QRectF();
    }
};

} // namespace testsupport
