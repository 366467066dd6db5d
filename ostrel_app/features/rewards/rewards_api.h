#pragma once

// The rewards feature's calls to the service.

#include "ostrel_app/core/api_client.h"
#include "ostrel_core/rewards/rewards_models.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace ostrel {

class GiveawaysApi {
public:
    explicit GiveawaysApi(std::shared_ptr<ApiClient> client);

    // A malformed reply reads as no giveaways.
    QCoro::Task<QList<rewards::Giveaway>> getUserGiveaways();

private:
    std::shared_ptr<ApiClient> m_client;
};

class RedeemablesApi {
public:
    explicit RedeemablesApi(std::shared_ptr<ApiClient> client);

    // A malformed reply reads as the empty summary.
    QCoro::Task<rewards::RedeemablesSummary> getUserRedeemables();
    // Failures reach the caller as ApiException / NetworkException.
    QCoro::Task<void> redeem(QString id);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace ostrel
