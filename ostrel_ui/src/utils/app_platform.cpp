#include "ostrel_ui/src/utils/app_platform.h"

#include <QDesktopServices>
#include <QFont>
#include <QGuiApplication>
#include <QUrl>

namespace ostrel::ui {

namespace {
// The point size Qt falls back to on desktop Linux; the theme's sizes are drawn for it.
constexpr qreal kDesignPointSize = 9.0;
} // namespace

qreal clampTextScale(qreal systemScale) {
    if (!(systemScale > 0)) {
        return 1.0;
    }
    return systemScale > kMaxTextScale ? kMaxTextScale : systemScale;
}

bool AppPlatform::isMobile() const {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

qreal AppPlatform::textScale() const {
    const qreal points = QGuiApplication::font().pointSizeF();
    return clampTextScale(points > 0 ? points / kDesignPointSize : 1.0);
}

bool AppPlatform::openUrl(const QString& url) const {
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace ostrel::ui
