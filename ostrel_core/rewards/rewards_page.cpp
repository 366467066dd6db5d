/*
 * Holds the rules of the rewards page as functions without side effects: name lookups, state
 * changes that return a modified copy, the balance check, the card grouping and the tour's sample
 * data. Both tour transitions go through withTab, so the switch counter moves only when the open
 * tab really changes. The sample data uses the same structs as parsed replies, so raffleOutcome
 * and balanceCovers work on it unchanged.
 */
#include "ostrel_core/rewards/rewards_page.h"

#include <cmath>

namespace ostrel::rewards {

QString rewardsTabName(RewardsTab tab) {
    return tab == RewardsTab::raffles ? QStringLiteral("raffles") : QStringLiteral("redeemable");
}

std::optional<RewardsTab> rewardsTabByName(const QString& name) {
    if (name == QLatin1String("raffles")) {
        return RewardsTab::raffles;
    }
    if (name == QLatin1String("redeemable")) {
        return RewardsTab::redeemable;
    }
    return std::nullopt;
}

QString rewardsTourStageName(RewardsTourStage stage) {
    switch (stage) {
    case RewardsTourStage::raffles:
        return QStringLiteral("raffles");
    case RewardsTourStage::won:
        return QStringLiteral("won");
    case RewardsTourStage::lost:
        return QStringLiteral("lost");
    case RewardsTourStage::redeemable:
        return QStringLiteral("redeemable");
    }
    // The four named stages all return above; only a value outside the enum ends here, with a null
    // string.
    return {};
}

std::optional<RewardsTourStage> rewardsTourStageByName(const QString& name) {
    // Searching through rewardsTourStageName keeps both directions in step, but a new stage must
    // also join this list or its name won't be found.
    for (const auto stage : {RewardsTourStage::raffles, RewardsTourStage::won,
                             RewardsTourStage::lost, RewardsTourStage::redeemable}) {
        if (rewardsTourStageName(stage) == name) {
            return stage;
        }
    }
    return std::nullopt;
}

RewardsPageState RewardsPageState::withTab(RewardsTab next) const {
    if (next == tab) {
        return *this;
    }
    RewardsPageState state = *this;
    state.tab = next;
    ++state.tabSwitches;
    return state;
}

RewardsPageState RewardsPageState::withTourStage(RewardsTourStage next) const {
    // Going from won to lost stays on the raffles tab, so only the stage changes and tabSwitches
    // keeps its value.
    RewardsPageState state = withTab(next == RewardsTourStage::redeemable ? RewardsTab::redeemable
                                                                          : RewardsTab::raffles);
    state.stage = next;
    return state;
}

RewardsPageState RewardsPageState::startingTour() const {
    // The switch count carries over into the tour instead of restarting, and rises by one if the
    // redeemable tab was open.
    RewardsPageState state = withTab(RewardsTab::raffles);
    state.stage = RewardsTourStage::raffles;
    return state;
}

bool balanceCovers(double balance, double cost) {
    // A cost computed as 0.1 + 0.2 is slightly above 0.3 in binary, yet both sides round to 30
    // cents and the cost is covered.
    return std::llround(cost * 100) <= std::llround(balance * 100);
}

RaffleGridSplit raffleGridSplit(int giveaways, bool hasBanner) {
    // A negative count is treated as zero. With a banner, 1 raffle splits into 1 and 0, and 5
    // raffles into 2 and 3.
    const int count = std::max(0, giveaways);
    if (!hasBanner) {
        return {0, count};
    }
    const int grouped = std::min(2, count);
    return {grouped, count - grouped};
}

QList<Giveaway> tourGiveaways(RewardsTourStage stage, const RewardsTourTexts& texts) {
    QList<GiveawayWave> waves;
    for (int i = 1; i <= 4; ++i) {
        waves.append({i, texts.questionnaire.arg(i), i <= 2});
    }
    QList<Giveaway> giveaways;
    for (int i = 1; i <= 4; ++i) {
        Giveaway giveaway;
        giveaway.id = QStringLiteral("tour-raffle-%1").arg(i);
        giveaway.name = texts.prizeTitle;
        giveaway.description = texts.description;
        giveaway.availableWaves = waves;
        // The raffles and redeemable stages match neither branch, so hasWon stays empty and
        // raffleOutcome reports the samples as pending.
        if (stage == RewardsTourStage::won) {
            giveaway.hasWon = i == 1;
        } else if (stage == RewardsTourStage::lost) {
            giveaway.hasWon = false;
        }
        giveaways.append(giveaway);
    }
    return giveaways;
}

RedeemablesSummary tourRedeemables(const RewardsTourTexts& texts) {
    RedeemablesSummary summary;
    for (int i = 1; i <= 6; ++i) {
        Redeemable item;
        item.id = QStringLiteral("tour-redeemable-%1").arg(i);
        item.name = texts.redeemableName;
        item.description = texts.description;
        item.cost = 5;
        summary.redeemables.append(item);
    }
    // Matches the reward of the one completed wave below and exactly meets each item's cost, so
    // balanceCovers accepts any single sample item.
    summary.totalBalance = 5;
    const double rewards[] = {5, 5, 7.5, 12.5, 12.5};
    for (int i = 1; i <= 5; ++i) {
        summary.waveBalances.append({i, texts.questionnaire.arg(i), rewards[i - 1], i == 1});
    }
    return summary;
}

std::optional<Giveaway> wonGiveaway(const RaffleOutcome& outcome) {
    // get_if yields null for the other two alternatives, where std::get would throw.
    if (const auto* won = std::get_if<RaffleWon>(&outcome)) {
        return won->giveaway;
    }
    return std::nullopt;
}

} // namespace ostrel::rewards
