#include "ostrel_app/core/loading_overlay_provider.h"

#include <algorithm>

namespace ostrel {

int LoadingOverlayNotifier::show() {
    const int previous = m_count;
    setCount(m_count + 1);
    return previous;
}

void LoadingOverlayNotifier::hide() {
    setCount(std::clamp(m_count - 1, 0, kMaxCount));
}

void LoadingOverlayNotifier::setCount(int count) {
    if (count != m_count) {
        m_count = count;
        emit countChanged();
    }
}

} // namespace ostrel
