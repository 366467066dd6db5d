#include "ostrel_app/features/rewards/rewards_api.h"

#include <nlohmann/json.hpp>

#include <QUrl>

#include <utility>

namespace ostrel {

GiveawaysApi::GiveawaysApi(std::shared_ptr<ApiClient> client)
    : m_client(std::move(client)) {}

QCoro::Task<QList<rewards::Giveaway>> GiveawaysApi::getUserGiveaways() {
    const auto client = m_client; // the api may be rebuilt while the request runs
    const Json reply = co_await client->get(QStringLiteral("/giveaways/user"));
    co_return rewards::giveawaysFromReply(reply);
}

RedeemablesApi::RedeemablesApi(std::shared_ptr<ApiClient> client)
    : m_client(std::move(client)) {}

QCoro::Task<rewards::RedeemablesSummary> RedeemablesApi::getUserRedeemables() {
    const auto client = m_client;
    const Json reply = co_await client->get(QStringLiteral("/redeemables/user"));
    co_return rewards::redeemablesSummaryFromReply(reply);
}

QCoro::Task<void> RedeemablesApi::redeem(QString id) {
    const auto client = m_client;
    // Encoded like a URI component: a slash or a space in an id stays inside its segment.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(id, "!*'()"));
    const Json body = Json::object();
    co_await client->post(QStringLiteral("/redeemables/user/%1/redeem").arg(segment), body);
}

} // namespace ostrel
