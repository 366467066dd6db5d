// The rewards replies (raffles with their draws, the redeemable items and the balance) and the
// euro amounts shown from them: no input crashes, leaks or reaches undefined behaviour.
#include "ostrel_core/fuzz/fuzz_input.h"
#include "ostrel_core/rewards/rewards_models.h"
#include "ostrel_core/rewards/rewards_page.h"

#include <cstring>

namespace {

using namespace ostrel::rewards;

void readGiveaways(const Json& value) {
    const auto giveaways = giveawaysFromReply(value);
    const auto outcome = raffleOutcome(giveaways);
    (void)wonGiveaway(outcome);
    (void)participationWaves(giveaways);
}

void readRedeemables(const Json& value) {
    const auto summary = redeemablesSummaryFromReply(value);
    (void)formatEuros(summary.totalBalance);
    for (const auto& item : summary.redeemables) {
        (void)formatEuros(item.cost);
        (void)balanceCovers(summary.totalBalance, item.cost);
    }
    for (const auto& wave : summary.waveBalances) {
        (void)formatEuroAmount(wave.reward);
    }
}

// Any double, NaN and the infinities included: the readers let only finite amounts through, but
// the formatting must hold for every value.
void formatAmount(std::string_view body) {
    double amount = 0;
    std::memcpy(&amount, body.data(), std::min(sizeof amount, body.size()));
    (void)formatEuros(amount);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = ostrel::fuzz::split(data, size, 3);
    if (!input) {
        return 0;
    }
    if (input->selector == 2) {
        formatAmount(input->body);
        return 0;
    }
    const auto value = ostrel::fuzz::parseJson(input->body);
    if (!value) {
        return 0;
    }
    if (input->selector == 0) {
        readGiveaways(*value);
    } else {
        readRedeemables(*value);
    }
    return 0;
}
