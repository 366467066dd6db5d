/*
 * Turns reward replies into plain value structs and formats euro amounts for display. The two
 * FromReply functions find the payload inside the reply and pass it to the FromJson readers, which
 * take each field through the lenient helpers and fall back to a default or an empty optional. A
 * wave without a readable id is dropped, while giveaways and redeemables have no such check.
 * raffleOutcome and participationWaves then work on the parsed list alone.
 */
#include "ostrel_core/rewards/rewards_models.h"

#include "ostrel_core/rewards/rewards_logging.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace ostrel::rewards {

using namespace lenient;

namespace {

std::optional<QString> imageUrlOf(const Json& json) {
    const Json* value = field(json, "imageUrl");
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    // get_ref throws on a type mismatch, so it relies on the is_string check above.
    const QString url = QString::fromStdString(value->get_ref<const std::string&>());
    // Trimming serves the blank test only; a URL with surrounding spaces is returned as it came.
    if (url.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

std::optional<GiveawayWave> giveawayWaveFromJson(const Json& json) {
    // participationWaves merges waves by id, so a default of 0 here would fold unrelated waves
    // into one.
    const auto id = asInt(field(json, "id"));
    if (!id) {
        return std::nullopt;
    }
    return GiveawayWave{*id, textOrEmpty(field(json, "name")), isTrue(field(json, "isCompleted"))};
}

std::optional<RedeemableWaveBalance> waveBalanceFromJson(const Json& json) {
    const auto id = asInt(field(json, "id"));
    if (!id) {
        return std::nullopt;
    }
    return RedeemableWaveBalance{*id, textOrEmpty(field(json, "name")),
                                 asNum(field(json, "reward")).value_or(0),
                                 isTrue(field(json, "isCompleted"))};
}

} // namespace

Giveaway giveawayFromJson(const Json& json) {
    Giveaway out;
    out.id = textOrEmpty(field(json, "id"));
    out.name = textOrEmpty(field(json, "name"));
    out.description = textOrEmpty(field(json, "description"));
    out.imageUrl = imageUrlOf(json);
    // Stays optional so that raffleOutcome can tell a raffle without a result from a lost one.
    out.hasWon = asBool(field(json, "hasWon"));
    for (const Json* wave : asList(field(json, "availableWaves"))) {
        if (auto parsed = giveawayWaveFromJson(*wave)) {
            out.availableWaves.append(*parsed);
        }
    }
    return out;
}

Redeemable redeemableFromJson(const Json& json) {
    Redeemable out;
    out.id = textOrEmpty(field(json, "id"));
    out.name = textOrEmpty(field(json, "name"));
    out.description = textOrEmpty(field(json, "description"));
    out.cost = asNum(field(json, "cost")).value_or(0);
    out.imageUrl = imageUrlOf(json);
    return out;
}

RedeemablesSummary redeemablesSummaryFromJson(const Json& json) {
    RedeemablesSummary out;
    for (const Json* item : asList(field(json, "redeemables"))) {
        out.redeemables.append(redeemableFromJson(*item));
    }
    out.totalBalance = asNum(field(json, "totalBalance")).value_or(0);
    for (const Json* wave : asList(field(json, "waveBalances"))) {
        if (auto parsed = waveBalanceFromJson(*wave)) {
            out.waveBalances.append(*parsed);
        }
    }
    return out;
}

QList<Giveaway> giveawaysFromReply(const Json& reply) {
    // A bare array is its own payload. For an object the lookup may find nothing, hence the null
    // check below.
    const Json* payload = reply.is_object() ? field(reply, "result") : &reply;
    QList<Giveaway> out;
    if (payload == nullptr || !payload->is_array()) {
        qCDebug(lcRewards) << "giveaways reply holds no list; showing none";
        return out;
    }
    for (const Json* element : asList(payload)) {
        out.append(giveawayFromJson(*element));
    }
    return out;
}

RedeemablesSummary redeemablesSummaryFromReply(const Json& reply) {
    const Json* payload = field(reply, "result");
    if (payload == nullptr || !payload->is_object()) {
        qCDebug(lcRewards) << "redeemables reply holds no summary; showing an empty one";
        return {};
    }
    return redeemablesSummaryFromJson(*payload);
}

// The first won giveaway in list order decides, even after losses. Otherwise one explicit loss is
// enough: results of false and none give RaffleLost, while an empty list or one without results
// gives RafflePending.
RaffleOutcome raffleOutcome(const QList<Giveaway>& giveaways) {
    bool anyLost = false;
    for (const auto& giveaway : giveaways) {
        // An empty optional equals neither true nor false, so an undrawn raffle passes both
        // comparisons without effect.
        if (giveaway.hasWon == true) {
            return RaffleWon{giveaway};
        }
        anyLost = anyLost || giveaway.hasWon == false;
    }
    if (anyLost) {
        return RaffleLost{};
    }
    return RafflePending{};
}

QList<GiveawayWave> participationWaves(const QList<Giveaway>& giveaways) {
    QList<GiveawayWave> out;
    for (const auto& giveaway : giveaways) {
        for (const auto& wave : giveaway.availableWaves) {
            // A later completed sighting overwrites the kept wave in place, so the order holds: 1
            // open, 2 open, 1 completed gives 1 completed, 2 open.
            auto it = std::find_if(out.begin(), out.end(),
                                   [&wave](const auto& kept) { return kept.id == wave.id; });
            if (it == out.end()) {
                out.append(wave);
            } else if (wave.isCompleted && !it->isCompleted) {
                *it = wave;
            }
        }
    }
    return out;
}

QString formatEuroAmount(double amount) {
    if (!std::isfinite(amount)) {
        return QStringLiteral("0");
    }
    // Two decimals first, so 2.999 becomes 3 and then loses its decimals like any whole number.
    QString text = QString::number(amount, 'f', 2);
    // Zeros are stripped only behind a decimal point, so 10 goes from "10.00" to "10." to "10" and
    // keeps its own zero.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    // A small negative amount such as -0.001 rounds to "-0.00", which the stripping above leaves
    // as "-0".
    if (text == u"-0") {
        text = QStringLiteral("0");
    }
    // The comma goes in last because the steps above search for a point.
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString formatEuros(double amount) {
    return formatEuroAmount(amount) + QStringLiteral("€");
}

} // namespace ostrel::rewards
