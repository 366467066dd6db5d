/*
 * Builds the survey API object, the providers that load waves, modules and the pending flag, and
 * the two functions that drop loaded values after an answer or a completed module. A changed
 * session token yields a new SurveyApi, and the providers watching it load again through the new
 * one. Wave lists, module lists and the pending flag go through cacheForScreen. The detail of one
 * module does not, so it has its own check that a previous value belongs to the present user.
 */
#include "ostrel_app/features/questionnaires/survey_providers.h"

#include "ostrel_app/core/cache/screen_cache.h"
#include "ostrel_app/core/locale_aware_api_client.h"
#include "ostrel_app/features/auth/session_access_token.h"
#include "ostrel_app/features/auth/session_user_id.h"
#include "ostrel_app/features/rewards/rewards_providers.h"

#include <map>

using namespace ostrel;
using namespace ostrel::survey;

namespace {

// Provider instance → the user its current build loads for. Weak, so it never keeps a provider
// alive; entries of freed instances go on the next look-up.
using Identity = std::weak_ptr<const void>;
// Ordered by owner, not by address: an expired key keeps its place in the map, and a new instance
// at a reused address is not taken for the old one.
std::map<Identity, std::optional<QString>, std::owner_less<Identity>>& loadedForRecords() {
    static std::map<Identity, std::optional<QString>, std::owner_less<Identity>> records;
    return records;
}

// The module screen is not cached, but a rebuild still shows the previous value while it
// reloads: never let that value be another user's.
void forgetOtherUsersValue(const Ref& ref, const std::optional<QString>& user) {
    auto& records = loadedForRecords();
    std::erase_if(records, [](const auto& entry) { return entry.first.expired(); });
    // try_emplace leaves an existing entry alone, so it->second still names the user of the
    // previous build. First build for A: inserted, nothing to forget. Rebuild for A: equal, the
    // value stays. Rebuild for B, or for no user at all: the value is dropped and the record
    // updated.
    const auto [it, inserted] = records.try_emplace(ref.identity(), user);
    if (!inserted && it->second != user) {
        ref.forgetPreviousValue();
        it->second = user;
    }
}

// Derives the flag from the shared wave list instead of asking the api itself, so reloading
// questionnairesProvider(false) also renews the flag.
QCoro::Task<bool> pendingFromCurrentWaves(Ref ref) {
    // Called inside the build, so the wave list becomes a dependency before the first await.
    auto waves = ref.future(questionnairesProvider(false));
    const SurveyWaves current = co_await std::move(waves);
    co_return hasPendingModules(current);
}

} // namespace

const Provider<std::shared_ptr<SurveyApi>>
    surveyApiProvider(QStringLiteral("surveyApiProvider"), [](Ref ref) {
        // Watched, not read: with a read, the api would go on using the token of the session in
        // which it was built.
        const std::optional<QString> token = ref.watch(sessionAccessTokenProvider);
        return std::make_shared<SurveyApi>(ref.watch(localeAwareApiClientProvider(token)));
    });

const FutureProviderFamily<SurveyWaves, bool>
    questionnairesProvider(QStringLiteral("questionnairesProvider"),
                           [](Ref ref, bool showExpired) -> QCoro::Task<SurveyWaves> {
                               const auto api = ref.watch(surveyApiProvider);
                               // g++ 12: the task (and the lambda turned into a std::function)
                               // outside co_await.
                               auto task = cacheForScreen<SurveyWaves>(
                                   ref, [api, showExpired] { return api->getWaves(showExpired); });
                               SurveyWaves waves = co_await std::move(task);
                               co_return waves;
                           });

const FutureProviderFamily<QList<QuestionnaireModuleSummary>, qint64> moduleSummariesProvider(
    QStringLiteral("moduleSummariesProvider"),
    [](Ref ref, qint64 waveId) -> QCoro::Task<QList<QuestionnaireModuleSummary>> {
        const auto api = ref.watch(surveyApiProvider);
        auto task = cacheForScreen<QList<QuestionnaireModuleSummary>>(
            ref, [api, waveId] { return api->getModules(waveId); });
        QList<QuestionnaireModuleSummary> modules = co_await std::move(task);
        co_return modules;
    });

const FutureProviderFamily<SurveyModuleDetail, ModuleDetailKey>
    moduleDetailProvider(QStringLiteral("moduleDetailProvider"),
                         [](Ref ref, ModuleDetailKey key) -> QCoro::Task<SurveyModuleDetail> {
                             // Has to come before the first co_await, because the previous value
                             // is visible while the task waits. Watching the user id also makes a
                             // change of user start a new build.
                             forgetOtherUsersValue(ref, ref.watch(sessionUserIdProvider));
                             const auto api = ref.watch(surveyApiProvider);
                             // The wave id goes first here, while ModuleDetailKey starts with the
                             // module id. Both are qint64, so swapped arguments would still
                             // compile.
                             auto task = api->getModule(key.waveId, key.moduleId);
                             SurveyModuleDetail detail = co_await std::move(task);
                             co_return detail;
                         });

const FutureProvider<bool> hasPendingModulesProvider(
    QStringLiteral("hasPendingModulesProvider"), [](Ref ref) -> QCoro::Task<bool> {
        auto task = cacheForScreen<bool>(ref, [ref] { return pendingFromCurrentWaves(ref); });
        const bool pending = co_await std::move(task);
        co_return pending;
    });

// Touches just the module summaries of this wave; the wave lists are left as they are until a
// module is completed.
void refreshAfterAnswer(ProviderContainer& container, qint64 waveId) {
    container.invalidate(moduleSummariesProvider(waveId));
}

void refreshAfterModuleCompleted(ProviderContainer& container, qint64 waveId) {
    container.invalidate(moduleSummariesProvider(waveId));
    // The two values of showExpired are separate instances of the family, so each needs its own
    // invalidate. The pending flag needs none, as it depends on the false one.
    container.invalidate(questionnairesProvider(true));
    container.invalidate(questionnairesProvider(false));
    refreshIfCached(container, userGiveawaysProvider);
    refreshIfCached(container, userRedeemablesProvider);
}
