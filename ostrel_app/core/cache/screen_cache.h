#pragma once

// Per-screen data cache: the last value a signed-in user loaded stays for a while after the last
// screen stopped watching it, and a screen that comes back shows it at once while it reloads.

#include "ostrel_app/core/providers/provider.h"

#include <QLoggingCategory>

#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcScreenCache)

// How long a loaded value is kept without screens: 300 s.
extern const Provider<std::chrono::milliseconds> screenCacheTtlProvider;

namespace screen_cache_detail {
class CachePolicy;
// Installs the policy on the build behind `ref`; none when nobody is signed in.
std::shared_ptr<CachePolicy> install(const Ref& ref);
void loadFinished(const std::shared_ptr<CachePolicy>& policy, bool succeeded);
} // namespace screen_cache_detail

// Used inside an auto-dispose FutureProvider instead of awaiting `load()` directly:
//   auto task = cacheForScreen<Waves>(ref, [api] { return api->getWaves(); });
//   Waves waves = co_await std::move(task);
// (g++ 12 destroys temporaries of a co_await expression twice: make the task a named local.)
// `load` is copied into the coroutine, so capture what it needs by value.
template <typename T> QCoro::Task<T> cacheForScreen(Ref ref, std::function<QCoro::Task<T>()> load) {
    const auto policy = screen_cache_detail::install(ref);
    auto task = load();
    if (!policy) {
        T value = co_await std::move(task);
        co_return value;
    }
    std::optional<T> value;
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        screen_cache_detail::loadFinished(policy, false);
        throw;
    }
    screen_cache_detail::loadFinished(policy, true);
    T result = std::move(*value);
    co_return result;
}

// What a screen shows: the value whenever there is one (also while reloading or after a failed
// reload), else the loading state, else the error.
template <typename T, typename Loading, typename Error, typename Data>
auto whenCached(const AsyncValue<T>& value, Loading loading, Error error, Data data) {
    if (value.hasValue()) {
        return data(value.value());
    }
    if (value.isLoading()) {
        return loading();
    }
    return error(value.error());
}

// Loading with no value yet.
template <typename T> bool isFirstLoad(const AsyncValue<T>& value) {
    return value.isLoading() && !value.hasValue();
}

// An error with no value, not reloading.
template <typename T> bool hasFirstLoadError(const AsyncValue<T>& value) {
    return value.hasError() && !value.hasValue() && !value.isLoading();
}

// Reloads the provider now when it exists (watched or kept by the cache); otherwise nothing.
void refreshIfCached(ProviderContainer& container, const ProviderBase& provider);

// A request that the visible screens refresh their data: the shell calls revalidateVisible()
// when the current tab is tapped again and when the window is shown again.
class ScreenRevalidation : public StateNotifier<int> {
public:
    ScreenRevalidation()
        : StateNotifier<int>(0) {}
    void revalidateVisible() { setState(state() + 1); }
};

extern const NotifierProvider<ScreenRevalidation> screenRevalidationProvider;
