/*
 * Maps a window width to one of three layout classes and decides separately whether the top bar
 * has room for its labels. The methods QML calls all go through the two free functions, so C++ and
 * QML share the same breakpoints.
 */
#include "ostrel_ui/src/app_layout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

namespace ostrel::ui {

// Each bound belongs to the upper class: 759.5 is still Compact, 760 is Tablet and 1024 is
// Expanded.
SizeClass sizeClassForWidth(qreal width) {
    if (width < AppLayout::kTabletMinWidth) {
        return SizeClass::Compact;
    }
    if (width < AppLayout::kExpandedMinWidth) {
        return SizeClass::Tablet;
    }
    return SizeClass::Expanded;
}

bool topBarNeedsCompact(qreal windowWidth, const QStringList& labels) {
    if (windowWidth < 600) {
        return true;
    }
    QFont font = QGuiApplication::font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    // Three labels 80 wide need 326 + 3 * 130 = 716; a 1024 window leaves 706.4, so the bar folds.
    qreal needed = 326;
    for (const QString& label : labels) {
        needed += metrics.horizontalAdvance(label) + 28 + 22;
    }
    return needed > windowWidth - 32 - 277.6 - 8;
}

bool AppLayout::isCompact(qreal width) const {
    return sizeClassForWidth(width) == SizeClass::Compact;
}

bool AppLayout::isTablet(qreal width) const {
    return sizeClassForWidth(width) == SizeClass::Tablet;
}

bool AppLayout::isExpanded(qreal width) const {
    return sizeClassForWidth(width) == SizeClass::Expanded;
}

QString AppLayout::sizeClass(qreal width) const {
    switch (sizeClassForWidth(width)) {
    case SizeClass::Compact:
        return QStringLiteral("compact");
    case SizeClass::Tablet:
        return QStringLiteral("tablet");
    case SizeClass::Expanded:
        break;
    }
    return QStringLiteral("expanded");
}

bool AppLayout::topBarNeedsCompact(qreal windowWidth, const QStringList& labels) const {
    // Without `ui::` the name would find this member and recurse endlessly.
    return ui::topBarNeedsCompact(windowWidth, labels);
}

} // namespace ostrel::ui
