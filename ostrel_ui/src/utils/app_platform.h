#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ostrel::ui {

// Largest text scale the layouts are drawn for; a larger system setting is clamped.
constexpr qreal kMaxTextScale = 1.3;

qreal clampTextScale(qreal systemScale);

// Platform facts for QML: whether this is a phone/tablet build and the clamped text scale.
class AppPlatform : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isMobile READ isMobile CONSTANT)
    Q_PROPERTY(qreal textScale READ textScale CONSTANT)

public:
    using QObject::QObject;

    bool isMobile() const;
    // The system font size relative to the size the theme is designed at, clamped.
    qreal textScale() const;
    // Opens a web, mailto: or tel: address through the platform's handler.
    Q_INVOKABLE bool openUrl(const QString& url) const;
};

} // namespace ostrel::ui
