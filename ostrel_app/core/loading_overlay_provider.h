#pragma once

#include "ostrel_app/core/providers/provider.h"

#include <QObject>

namespace ostrel {

// The app-wide busy overlay: a count of waits in progress, visible while above 0. Callers pair
// show() and hide() around a wait, so nested waits keep it up until the last one ends.
class LoadingOverlayNotifier : public StateNotifier<int> {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool visible READ isVisible NOTIFY countChanged)

public:
    static constexpr int kMaxCount = 999;

    explicit LoadingOverlayNotifier(QObject* parent = nullptr)
        : StateNotifier<int>(0, parent) {}

    int count() const { return state(); }
    bool isVisible() const { return state() > 0; }

    // Adds one wait; returns the count before it.
    Q_INVOKABLE int show();
    // Ends one wait; the count stays within 0..999.
    Q_INVOKABLE void hide();

signals:
    void countChanged();

private:
    void setCount(int count);
};

} // namespace ostrel

// Lives as long as the app: `container.notifier(loadingOverlayProvider).show()`.
extern const NotifierProvider<ostrel::LoadingOverlayNotifier> loadingOverlayProvider;
