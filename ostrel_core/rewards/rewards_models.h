#pragma once

// Raffle entries, draw results, redeemable items and the euro balance, read tolerantly: a
// malformed reply reads as an empty list or the empty summary, never as an error.

#include "ostrel_core/survey/lenient_json.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace ostrel::rewards {

using lenient::Json;

// A questionnaire wave that counts for a raffle.
struct GiveawayWave {
    qint64 id = 0;
    QString name;
    bool isCompleted = false; // the user holds this wave's entry

    bool operator==(const GiveawayWave&) const = default;
};

struct Giveaway {
    QString id;
    QString name;
    QString description;
    std::optional<QString> imageUrl;
    std::optional<bool> hasWon; // none: not drawn yet
    QList<GiveawayWave> availableWaves;

    bool operator==(const Giveaway&) const = default;
};

struct Redeemable {
    QString id;
    QString name;
    QString description;
    double cost = 0;
    std::optional<QString> imageUrl;

    bool operator==(const Redeemable&) const = default;
};

// What one wave added to the balance.
struct RedeemableWaveBalance {
    qint64 id = 0;
    QString name;
    double reward = 0;
    bool isCompleted = false;

    bool operator==(const RedeemableWaveBalance&) const = default;
};

struct RedeemablesSummary {
    QList<Redeemable> redeemables;
    double totalBalance = 0;
    QList<RedeemableWaveBalance> waveBalances;

    bool operator==(const RedeemablesSummary&) const = default;
};

Giveaway giveawayFromJson(const Json& json);
Redeemable redeemableFromJson(const Json& json);
RedeemablesSummary redeemablesSummaryFromJson(const Json& json);

// The reply of the giveaways call: an array, or an object whose "result" is one.
QList<Giveaway> giveawaysFromReply(const Json& reply);
// The reply of the redeemables call: an object whose "result" is the summary object.
RedeemablesSummary redeemablesSummaryFromReply(const Json& reply);

struct RaffleWon {
    Giveaway giveaway;
};
struct RaffleLost {};
struct RafflePending {};
using RaffleOutcome = std::variant<RaffleWon, RaffleLost, RafflePending>;

RaffleOutcome raffleOutcome(const QList<Giveaway>& giveaways);

// One entry per wave id in first-seen order; a completed sighting beats an open one.
QList<GiveawayWave> participationWaves(const QList<Giveaway>& giveaways);

// 5 -> "5", 2.5 -> "2,5", 2.999 -> "3": the same in every language.
QString formatEuroAmount(double amount);
QString formatEuros(double amount);

} // namespace ostrel::rewards
