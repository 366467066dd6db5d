/*
 * Wires the analysis history on the service into providers that follow the session's token and
 * user id. A page build starts the page request and a separate check for validating analyses, and
 * a ValidatingPoll shared by the build's callbacks decides when a one-shot timer may invalidate
 * the build and so load the page again. The yes/no providers ask for a minimal page and look at
 * its total. Loads go through cacheForScreen, whereas the polling check asks the service directly.
 */
#include "ostrel_app/features/analysis/analysis_state_providers.h"

#include "ostrel_app/core/cache/screen_cache.h"
#include "ostrel_app/core/locale_aware_api_client.h"
#include "ostrel_app/core/providers/timer_source.h"
#include "ostrel_app/features/auth/session_access_token.h"
#include "ostrel_app/features/auth/session_user_id.h"

Q_LOGGING_CATEGORY(lcAnalysis, "ostrel.analysis")

using ostrel::AnalysisStateApi;
using ostrel::AnalysisStatePage;
using ostrel::AnalysisStateQuery;

const Provider<std::optional<AnalysisSession>>
    analysisSessionProvider(QStringLiteral("analysisSessionProvider"),
                            [](Ref ref) -> std::optional<AnalysisSession> {
                                // Both values are watched before either is tested, so a change of
                                // one rebuilds the session even while the other is missing.
                                const auto token = ref.watch(sessionAccessTokenProvider);
                                const auto userId = ref.watch(sessionUserIdProvider);
                                if (!token || !userId) {
                                    return std::nullopt;
                                }
                                return AnalysisSession{*token, *userId};
                            });

const Provider<std::shared_ptr<AnalysisStateApi>>
    analysisStateApiProvider(QStringLiteral("analysisStateApiProvider"), [](Ref ref) {
        // The client depends on the token, so a new token yields a new API object, and the
        // providers watching this one rebuild with it.
        const auto token = ref.watch(sessionAccessTokenProvider);
        return std::make_shared<AnalysisStateApi>(ref.watch(localeAwareApiClientProvider(token)));
    });

const NotifierProvider<AnalysisQueryNotifier> analysisQueryProvider(
    QStringLiteral("analysisQueryProvider"),
    [](Ref ref) {
        // A new user starts from the first page without filters.
        ref.watch(sessionUserIdProvider);
        return std::make_unique<AnalysisQueryNotifier>();
    },
    Lifetime::KeepAlive);

namespace {

// A page reloads this often while the service still validates analyses.
constexpr std::chrono::milliseconds kValidatingPoll = std::chrono::seconds(30);

// Page 1 with a single entry is enough, because hasAny reads the total and not the entries.
AnalysisStateQuery firstOf(std::optional<QString> status) {
    return AnalysisStateQuery(1, 1, {}, std::nullopt, std::nullopt, std::move(status));
}

// Without a status the question covers analyses in any state.
QCoro::Task<bool> hasAny(std::shared_ptr<AnalysisStateApi> api, std::optional<QString> status) {
    auto fetching = api->fetch(firstOf(std::move(status)));
    const AnalysisStatePage page = co_await std::move(fetching);
    co_return page.total > 0;
}

// A failed check counts as "still validating", so polling goes on rather than stopping early.
QCoro::Task<bool> hasValidating(std::shared_ptr<AnalysisStateApi> api) {
    try {
        auto asking = hasAny(std::move(api), QStringLiteral("validating"));
        const bool validating = co_await std::move(asking);
        co_return validating;
    } catch (const std::exception&) {
        co_return true;
    }
}

// Polling of one build of a page: while the last check saw validating analyses and someone
// listens, a one-shot timer reloads the page.
struct ValidatingPoll {
    ValidatingPoll(Ref buildRef, std::shared_ptr<TimerSource> timerSource)
        : ref(std::move(buildRef))
        , timers(std::move(timerSource)) {}

    Ref ref;
    std::shared_ptr<TimerSource> timers;
    // Stays false until the check has answered, so no timer can start before that.
    bool validating = false;
    bool listened = true;
    bool disposed = false;
    std::unique_ptr<ScheduledCall> timer;

    // Called both when the check answers and when listeners return, in whichever order these
    // happen; the conditions make the later call start the timer. A timer that is already set is
    // left alone, so repeated calls neither stack timers nor push the reload back.
    void arm(const std::shared_ptr<ValidatingPoll>& self) {
        if (disposed || !listened || !validating || timer) {
            return;
        }
        // The poll owns the timer and the timer owns this callback, so a strong pointer here would
        // form a cycle that keeps the poll alive.
        const std::weak_ptr<ValidatingPoll> weak = self;
        timer = timers->callAfter(kValidatingPoll, [weak] {
            const auto poll = weak.lock();
            if (!poll || poll->disposed) {
                return;
            }
            const Ref target = poll->ref;
            target.invalidateSelf(); // ends this build; the poll goes with it
        });
    }
};

// The frame holds its own reference to the poll, which therefore outlives the build if the check
// answers late.
QCoro::Task<> armWhenChecked(std::shared_ptr<ValidatingPoll> poll, QCoro::Task<bool> check) {
    try {
        const bool validating = co_await std::move(check);
        // The build may have been disposed while the check was running; arming then would leave a
        // timer for a page that is gone.
        if (poll->disposed) {
            co_return;
        }
        poll->validating = validating;
        poll->arm(poll);
    } catch (...) {
        // hasValidating never throws
    }
}

// The poll and its callbacks are set up before the first suspension, so a disposal or loss of
// listeners during loading is already recorded when the check's answer is applied.
QCoro::Task<AnalysisStatePage> loadPage(Ref ref, AnalysisStateQuery query) {
    const auto api = ref.watch(analysisStateApiProvider);
    auto poll = std::make_shared<ValidatingPoll>(ref, ref.read(timerSourceProvider));
    ref.onDispose([poll] {
        // The flag is needed besides the reset: a check that answers later would otherwise arm a
        // new timer.
        poll->disposed = true;
        poll->timer.reset();
    });
    ref.onCancel([poll] {
        // Nobody sees the page now, so the reload is called off, but the last validating answer is
        // kept for a resume.
        poll->listened = false;
        poll->timer.reset();
    });
    ref.onResume([poll] {
        poll->listened = true;
        // Starts a full 30 s again, not the rest of the interrupted wait.
        poll->arm(poll);
    });
    // The check runs alongside the page; its answer is used once the page has settled.
    auto check = hasValidating(api);
    std::function<QCoro::Task<AnalysisStatePage>()> load = [api, query] {
        return api->fetch(query);
    };
    auto cached = cacheForScreen<AnalysisStatePage>(ref, load);
    std::optional<AnalysisStatePage> page;
    std::exception_ptr error;
    try {
        page.emplace(co_await std::move(cached));
    } catch (...) {
        // Held back rather than thrown at once, so that polling is armed for a failed page too and
        // it gets another try while analyses are validating.
        error = std::current_exception();
    }
    // Not awaited, so a slow check does not delay the page.
    auto arming = armWhenChecked(poll, std::move(check));
    Q_UNUSED(arming);
    if (error) {
        std::rethrow_exception(error);
    }
    AnalysisStatePage result = std::move(*page);
    co_return result;
}

QCoro::Task<bool> loadHasAny(Ref ref, std::optional<QString> status) {
    const auto api = ref.watch(analysisStateApiProvider);
    std::function<QCoro::Task<bool>()> load = [api, status] { return hasAny(api, status); };
    auto cached = cacheForScreen<bool>(ref, load);
    const bool any = co_await std::move(cached);
    co_return any;
}

// True when either status has at least one analysis. Unlike in hasValidating, a failed request is
// passed on as an exception instead of counting as an answer.
QCoro::Task<bool> schedulable(std::shared_ptr<AnalysisStateApi> api) {
    // Both questions go out at once.
    auto finalized = hasAny(api, QStringLiteral("finalized"));
    auto validating = hasAny(api, QStringLiteral("validating"));
    const bool anyFinalized = co_await std::move(finalized);
    const bool anyValidating = co_await std::move(validating);
    co_return anyFinalized || anyValidating;
}

} // namespace

const FutureProviderFamily<AnalysisStatePage, AnalysisStateQuery> analysisStatePageProvider(
    QStringLiteral("analysisStatePageProvider"),
    [](Ref ref, AnalysisStateQuery query) { return loadPage(std::move(ref), std::move(query)); });

const FutureProvider<bool>
    hasAnyAnalysisProvider(QStringLiteral("hasAnyAnalysisProvider"),
                           [](Ref ref) { return loadHasAny(std::move(ref), std::nullopt); });

const FutureProvider<bool>
    hasCompletedAnalysisProvider(QStringLiteral("hasCompletedAnalysisProvider"), [](Ref ref) {
        return loadHasAny(std::move(ref), QStringLiteral("finalized"));
    });

const FutureProvider<bool>
    hasSchedulableAnalysisProvider(QStringLiteral("hasSchedulableAnalysisProvider"), [](Ref ref) {
        // Watched outside the load function, so a new API object rebuilds this provider instead of
        // leaving an answer obtained with the old token.
        const auto api = ref.watch(analysisStateApiProvider);
        std::function<QCoro::Task<bool>()> load = [api] { return schedulable(api); };
        return cacheForScreen<bool>(std::move(ref), load);
    });
