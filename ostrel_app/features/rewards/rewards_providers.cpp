/*
 * Builds a chain in which each step watches the one before: the session's token selects the
 * client, the client makes the api, and the api loads the list. A change early in the chain
 * therefore reaches the lists without the page doing anything. Both lists load through
 * cacheForScreen.
 */
#include "ostrel_app/features/rewards/rewards_providers.h"

#include "ostrel_app/core/cache/screen_cache.h"
#include "ostrel_app/core/locale_aware_api_client.h"
#include "ostrel_app/features/auth/session_access_token.h"

using namespace ostrel;
using namespace ostrel::rewards;

const Provider<std::shared_ptr<GiveawaysApi>>
    giveawaysApiProvider(QStringLiteral("giveawaysApiProvider"), [](Ref ref) {
        // The token may be absent; it is passed on as it is, so an api object exists without a
        // session too.
        const std::optional<QString> token = ref.watch(sessionAccessTokenProvider);
        return std::make_shared<GiveawaysApi>(ref.watch(localeAwareApiClientProvider(token)));
    });

const Provider<std::shared_ptr<RedeemablesApi>>
    redeemablesApiProvider(QStringLiteral("redeemablesApiProvider"), [](Ref ref) {
        const std::optional<QString> token = ref.watch(sessionAccessTokenProvider);
        return std::make_shared<RedeemablesApi>(ref.watch(localeAwareApiClientProvider(token)));
    });

const FutureProvider<QList<Giveaway>> userGiveawaysProvider(
    QStringLiteral("userGiveawaysProvider"), [](Ref ref) -> QCoro::Task<QList<Giveaway>> {
        // The lambda below holds its own shared_ptr to the api, so the object is still alive when
        // the call is made, even if the provider has been rebuilt by then.
        const auto api = ref.watch(giveawaysApiProvider);
        // g++ 12: the task (and the lambda turned into a std::function) outside co_await.
        auto task = cacheForScreen<QList<Giveaway>>(ref, [api] { return api->getUserGiveaways(); });
        QList<Giveaway> giveaways = co_await std::move(task);
        co_return giveaways;
    });

const FutureProvider<RedeemablesSummary> userRedeemablesProvider(
    QStringLiteral("userRedeemablesProvider"), [](Ref ref) -> QCoro::Task<RedeemablesSummary> {
        const auto api = ref.watch(redeemablesApiProvider);
        auto task =
            cacheForScreen<RedeemablesSummary>(ref, [api] { return api->getUserRedeemables(); });
        RedeemablesSummary summary = co_await std::move(task);
        co_return summary;
    });
