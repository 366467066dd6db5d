#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ostrel {

// The app-wide busy overlay: a count of waits in progress, visible while above 0. Callers pair
// show() and hide() around a wait, so nested waits keep it up until the last one ends.
class LoadingOverlayNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool visible READ isVisible NOTIFY countChanged)

public:
    static constexpr int kMaxCount = 999;

    using QObject::QObject;

    int count() const { return m_count; }
    bool isVisible() const { return m_count > 0; }

    // Adds one wait; returns the count before it.
    Q_INVOKABLE int show();
    // Ends one wait; the count stays within 0..999.
    Q_INVOKABLE void hide();

signals:
    void countChanged();

private:
    void setCount(int count);

    int m_count = 0;
};

} // namespace ostrel
