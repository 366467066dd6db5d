/*
 * Keeps the busy count: show() and hide() both go through setCount, which publishes the state
 * before it emits countChanged.
 */
#include "ostrel_app/core/loading_overlay_provider.h"

#include <algorithm>

const NotifierProvider<ostrel::LoadingOverlayNotifier> loadingOverlayProvider(
    "loadingOverlayProvider",
    [](Ref) { return std::make_unique<ostrel::LoadingOverlayNotifier>(); }, Lifetime::KeepAlive);

namespace ostrel {

int LoadingOverlayNotifier::show() {
    const int previous = state();
    setCount(previous + 1);
    return previous;
}

void LoadingOverlayNotifier::hide() {
    // At 0 a surplus hide() clamps -1 back to 0, which equals the state, so nothing is published.
    setCount(std::clamp(state() - 1, 0, kMaxCount));
}

void LoadingOverlayNotifier::setCount(int count) {
    if (count != state()) {
        setState(count);
        emit countChanged();
    }
}

} // namespace ostrel
