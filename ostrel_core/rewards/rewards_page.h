#pragma once

// The rewards page's own rules: which tab is open, the tour's stages and sample data, and the
// local balance check before a redemption. Texts come from the caller (the app translates).

#include "ostrel_core/rewards/rewards_models.h"

#include <QList>
#include <QString>

#include <optional>

namespace ostrel::rewards {

enum class RewardsTab { raffles, redeemable };
enum class RewardsTourStage { raffles, won, lost, redeemable };

QString rewardsTabName(RewardsTab tab);
std::optional<RewardsTab> rewardsTabByName(const QString& name);
QString rewardsTourStageName(RewardsTourStage stage);
std::optional<RewardsTourStage> rewardsTourStageByName(const QString& name);

struct RewardsPageState {
    RewardsTab tab = RewardsTab::raffles;
    RewardsTourStage stage = RewardsTourStage::raffles;
    // Counts tab changes; the page keys the tab content on it so the entrance plays again.
    int tabSwitches = 0;

    // Choosing the open tab changes nothing.
    RewardsPageState withTab(RewardsTab next) const;
    // The redeemable stage opens the redeemable tab, every other stage the raffles tab.
    RewardsPageState withTourStage(RewardsTourStage next) const;
    // A tour starts on the raffles tab at its first stage.
    RewardsPageState startingTour() const;

    bool operator==(const RewardsPageState&) const = default;
};

// Whether the balance covers the cost, compared in whole cents so that a cost equal to the
// balance is always allowed whatever the binary fractions say.
bool balanceCovers(double balance, double cost);

// With a result banner, the banner and the first two raffle cards form one group; the others
// follow it. Without a banner every card is in `rest`.
struct RaffleGridSplit {
    int grouped = 0;
    int rest = 0;
    bool operator==(const RaffleGridSplit&) const = default;
};
RaffleGridSplit raffleGridSplit(int giveaways, bool hasBanner);

// The texts of the tour's sample data.
struct RewardsTourTexts {
    QString prizeTitle;     // "Prize title"
    QString questionnaire;  // "Questionnaire %1" (%1: the number)
    QString redeemableName; // "Redeemable item name"
    QString description = QStringLiteral("Lorem ipsum");
};

// Four sample raffles with four sample waves (the first two completed): no result in the
// raffles and redeemable stages, the first won and the others lost in `won`, all lost in `lost`.
QList<Giveaway> tourGiveaways(RewardsTourStage stage, const RewardsTourTexts& texts);
// Six items costing 5, a balance of 5 and five wave balances worth 5, 5, 7.5, 12.5 and 12.5
// (the first completed).
RedeemablesSummary tourRedeemables(const RewardsTourTexts& texts);

// The outcome's won raffle, if any.
std::optional<Giveaway> wonGiveaway(const RaffleOutcome& outcome);

} // namespace ostrel::rewards
