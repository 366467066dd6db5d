#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace ostrel::ui {

enum class SizeClass { Compact, Tablet, Expanded };

// Compact below 760, expanded from 1024, tablet in between.
SizeClass sizeClassForWidth(qreal width);

// Whether the top bar must fold its navigation into the drawer: below 600, or when the labels
// (14 px semibold, plus 28 padding and 22 icon each) and the fixed parts (326) do not fit
// beside the profile card (277.6), the outer margins (32) and a spacing (8).
bool topBarNeedsCompact(qreal windowWidth, const QStringList& labels);

// Breakpoints for QML: `AppLayout.isCompact(Window.width)` and friends.
class AppLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int compactMaxWidth READ compactMaxWidth CONSTANT)
    Q_PROPERTY(int expandedMinWidth READ expandedMinWidth CONSTANT)

public:
    using QObject::QObject;

    static constexpr int kTabletMinWidth = 760;
    static constexpr int kExpandedMinWidth = 1024;

    int compactMaxWidth() const { return kTabletMinWidth - 1; }
    int expandedMinWidth() const { return kExpandedMinWidth; }

    Q_INVOKABLE bool isCompact(qreal width) const;
    Q_INVOKABLE bool isTablet(qreal width) const;
    Q_INVOKABLE bool isExpanded(qreal width) const;
    // "compact", "tablet" or "expanded".
    Q_INVOKABLE QString sizeClass(qreal width) const;
    Q_INVOKABLE bool topBarNeedsCompact(qreal windowWidth, const QStringList& labels) const;
};

} // namespace ostrel::ui
