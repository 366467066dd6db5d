#pragma once

// What the rewards page watches. The apis follow the session (its token) and the app language;
// both lists are kept per screen (core/cache/screen_cache.h).

#include "ostrel_app/core/providers/provider.h"
#include "ostrel_app/features/rewards/rewards_api.h"

#include <memory>

// Rebuilt when the session's token or the app language changes.
extern const Provider<std::shared_ptr<ostrel::GiveawaysApi>> giveawaysApiProvider;
extern const Provider<std::shared_ptr<ostrel::RedeemablesApi>> redeemablesApiProvider;

extern const FutureProvider<QList<ostrel::rewards::Giveaway>> userGiveawaysProvider;
extern const FutureProvider<ostrel::rewards::RedeemablesSummary> userRedeemablesProvider;
